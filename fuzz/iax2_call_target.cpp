// The IAX2 call: an endpoint that listens (or has dialled) played a script
// of datagrams in any order, with polls, answers, hang-ups and voice
// between them. The first byte says how the endpoint starts; then each
// step is an opcode and its bytes:
//   0  raw datagram from the peer: a length byte, that many bytes
//   1  raw datagram from a stranger
//   2  full frame from the peer to the endpoint's call: the fuzzer picks
//      the sequence numbers, type, subclass byte, timestamp and payload,
//      the call numbers are filled in so that the frame reaches the call
//   3  time moves on by a word of milliseconds, then a poll
//   4  Answer()   5  Hangup()   6  our 20 ms of voice   7  20 ms taken
// Assumes nothing of the bytes. Never: a crash, a reply to one datagram of
// more than a few datagrams (a VNAK may ask for what is not acknowledged
// yet, at most half the sequence space), a datagram to an address that
// neither sent us one nor was dialled, or a call that ends without a reason.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "iax2/endpoint.h"
#include "iax2/frame.h"

using namespace qxfax::iax2;

namespace {

constexpr Address PEER{0x7F000001, 4570};
constexpr Address STRANGER{0x0A000002, 4569};
constexpr uint16_t PEER_CALL = 0x0415;
// The most datagrams one frame may bring back when it is not a VNAK: an
// ACK, the answer to it, a ringing or a REJECT on top.
constexpr std::size_t MOST_REPLY = 4;
// A VNAK asks again for every frame not yet acknowledged; more than half
// the 8-bit sequence space and the numbers no longer tell them apart.
constexpr std::size_t MOST_VNAK_REPLY = 128;
// The most bytes of any datagram the endpoint sends: a header and 20 ms of
// 16-bit voice, or a NEW with its elements.
constexpr std::size_t MOST_DATAGRAM = 1500;

bool IsVnak(std::span<const uint8_t> datagram) {
  auto frame = DecodeFull(datagram);
  return frame && frame->Is(IaxCommand::VNAK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qxfax::fuzz::Input input({data, size});
  uint8_t start = input.Byte();
  LineSettings settings;
  settings.username = "fuzz";
  settings.secret = "not a real secret";
  settings.require_auth = (start & 2) != 0;
  settings.caller_number = "1000";
  Endpoint endpoint(settings);
  uint32_t now_ms = 1000;
  std::vector<Address> heard_from;
  if (start & 1) {
    std::string error;
    FUZZ_CHECK(endpoint.Dial(PEER, "5550199", now_ms, error));
    heard_from.push_back(PEER);
  } else {
    endpoint.Listen(true);
  }
  uint16_t our_call = 0;  // from the frames the endpoint sends
  uint8_t peer_oseqno = 0, peer_iseqno = 0;

  auto take = [&](std::size_t most) {
    auto sent = endpoint.TakeOutgoing();
    FUZZ_CHECK(sent.size() <= most);
    for (const Datagram& datagram : sent) {
      FUZZ_CHECK(std::find(heard_from.begin(), heard_from.end(), datagram.to) != heard_from.end());
      FUZZ_CHECK(datagram.bytes.size() <= MOST_DATAGRAM);
      if (auto frame = DecodeFull(datagram.bytes); frame && datagram.to == PEER) {
        our_call = frame->source_call;
        peer_iseqno = static_cast<uint8_t>(frame->oseqno + 1);
      }
    }
  };
  take(MOST_REPLY);

  while (!input.Empty()) {
    uint8_t op = input.Byte();
    switch (op % 8) {
      case 0:
      case 1: {
        Address from = op % 8 == 0 ? PEER : STRANGER;
        auto bytes = input.Take(input.Byte());
        if (std::find(heard_from.begin(), heard_from.end(), from) == heard_from.end())
          heard_from.push_back(from);
        endpoint.Receive(bytes, from, now_ms);
        take(IsVnak(bytes) ? MOST_VNAK_REPLY : MOST_REPLY);
        break;
      }
      case 2: {
        FullFrame frame;
        frame.source_call = PEER_CALL;
        frame.dest_call = (op & 0x80) ? 0 : our_call;
        frame.retransmitted = (op & 0x40) != 0;
        frame.timestamp = now_ms - 1000 + input.Byte();
        // Mostly in order, sometimes not: the order is what is under test.
        frame.oseqno = (op & 0x20) ? input.Byte() : peer_oseqno;
        frame.iseqno = (op & 0x10) ? input.Byte() : peer_iseqno;
        frame.type = input.Byte() % 0x0D;
        auto subclass = DecodeSubclass(input.Byte());
        frame.subclass = subclass.value_or(0);
        auto payload = input.Take(input.Byte());
        frame.payload.assign(payload.begin(), payload.end());
        auto bytes = Encode(frame);
        if (!bytes) break;
        if (std::find(heard_from.begin(), heard_from.end(), PEER) == heard_from.end())
          heard_from.push_back(PEER);
        if (!frame.Is(IaxCommand::ACK)) ++peer_oseqno;
        endpoint.Receive(*bytes, PEER, now_ms);
        take(frame.Is(IaxCommand::VNAK) ? MOST_VNAK_REPLY : MOST_REPLY);
        break;
      }
      case 3:
        now_ms += input.Word();
        endpoint.Poll(now_ms);
        // Every frame not acknowledged may fall due at once.
        take(MOST_VNAK_REPLY);
        break;
      case 4:
        endpoint.Answer(now_ms);
        take(MOST_REPLY);
        break;
      case 5:
        endpoint.Hangup(now_ms);
        take(MOST_REPLY);
        break;
      case 6: {
        std::array<int16_t, VOICE_SAMPLES> samples{};
        samples.fill(static_cast<int16_t>(input.Byte() << 8));
        endpoint.SendVoice(samples);
        take(1);
        break;
      }
      case 7: {
        std::array<int16_t, VOICE_SAMPLES> samples{};
        endpoint.TakeVoice(samples);
        break;
      }
    }
    if (endpoint.State() == CallState::ENDED) FUZZ_CHECK(!endpoint.EndReason().empty());
  }
  return 0;
}
