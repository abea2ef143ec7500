#include "iax2/endpoint.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "iax2/elements.h"
#include "iax2/names.h"
#include "iax2/slinear.h"

namespace qxfax::iax2 {
namespace {

constexpr const char* STATE_NAMES[] = {"IDLE",     "DIALING",    "ACCEPTED", "RINGING",
                                       "CHALLENGED", "UP",       "ENDED"};
static_assert(std::size(STATE_NAMES) == static_cast<std::size_t>(CallState::ENDED) + 1);

// The longest a retransmission waits, however often it has been tried.
constexpr uint32_t MAX_RETRANSMIT_WAIT_MS = 2000;
// Q.931 cause 16, the one a plain hang-up gives.
constexpr uint8_t CAUSE_NORMAL_CLEARING = 16;

// Sequence numbers wrap at 256: a is before b when b is less than half way
// round ahead of it.
bool SeqBefore(uint8_t a, uint8_t b) { return static_cast<int8_t>(a - b) < 0; }

// Frames that carry no sequence number of their own: they neither take
// one nor are acknowledged.
bool Unsequenced(const FullFrame& frame) {
  return frame.Is(IaxCommand::ACK) || frame.Is(IaxCommand::INVAL) || frame.Is(IaxCommand::VNAK) ||
         frame.Is(IaxCommand::TXCNT) || frame.Is(IaxCommand::TXACC);
}

}  // namespace

const char* CallStateName(CallState state) { return STATE_NAMES[static_cast<std::size_t>(state)]; }

Endpoint::Endpoint(LineSettings settings, LogSink log)
    : settings_(std::move(settings)), log_(std::move(log)) {}

void Endpoint::Log(const std::string& line) const {
  if (log_) log_(line);
}

void Endpoint::SetState(CallState state, const std::string& why) {
  if (state == state_) return;
  Log(std::string("call ") + CallStateName(state_) + " -> " + CallStateName(state) + ": " + why);
  state_ = state;
}

void Endpoint::End(const std::string& reason) {
  if (state_ == CallState::ENDED || state_ == CallState::IDLE) return;
  end_reason_ = reason;
  SetState(CallState::ENDED, reason);
}

void Endpoint::StartCall(const Address& peer, uint32_t now_ms) {
  peer_ = peer;
  our_call_ = next_call_;
  next_call_ = next_call_ == MAX_CALL_NUMBER ? 1 : next_call_ + 1;
  peer_call_ = 0;
  now_ms_ = start_ms_ = now_ms;
  last_timestamp_ = 0;
  oseqno_ = iseqno_ = 0;
  pending_.clear();
  retransmissions_ = 0;
  end_reason_.clear();
  called_number_.clear();
  calling_number_.clear();
  calling_name_.clear();
  challenge_.clear();
  voice_started_ = false;
  jitter_.Clear();
}

bool Endpoint::Dial(const Address& peer, const std::string& number, uint32_t now_ms,
                    std::string& error) {
  if (state_ != CallState::IDLE && state_ != CallState::ENDED) {
    error = std::string("a call is on (") + CallStateName(state_) + ")";
    return false;
  }
  StartCall(peer, now_ms);
  placed_ = true;
  called_number_ = number;
  Elements elements;
  elements.AddU16(Ie::VERSION, PROTOCOL_VERSION).AddString(Ie::CALLED_NUMBER, number);
  if (!settings_.caller_number.empty())
    elements.AddString(Ie::CALLING_NUMBER, settings_.caller_number);
  if (!settings_.caller_name.empty()) elements.AddString(Ie::CALLING_NAME, settings_.caller_name);
  if (!settings_.username.empty()) elements.AddString(Ie::USERNAME, settings_.username);
  elements.AddU32(Ie::FORMAT, FORMAT_SLINEAR).AddU32(Ie::CAPABILITY, FORMAT_SLINEAR);
  SendIax(IaxCommand::NEW, elements.Encode());
  SetState(CallState::DIALING, "NEW for " + number);
  return true;
}

bool Endpoint::Answer(uint32_t now_ms) {
  now_ms_ = now_ms;
  if (placed_ || state_ != CallState::RINGING) return false;
  SendControl(ControlCommand::ANSWER);
  SetState(CallState::UP, "answered");
  return true;
}

void Endpoint::Hangup(uint32_t now_ms) {
  now_ms_ = now_ms;
  if (state_ == CallState::IDLE || state_ == CallState::ENDED) return;
  Elements elements;
  elements.AddString(Ie::CAUSE, "Normal clearing").AddU8(Ie::CAUSECODE, CAUSE_NORMAL_CLEARING);
  SendIax(IaxCommand::HANGUP, elements.Encode());
  End("hung up here");
}

uint32_t Endpoint::NextTimestamp() {
  // Each full frame gets a time of its own, later than the last: the far
  // end matches our ACKs to its frames by it.
  uint32_t timestamp = std::max(now_ms_ - start_ms_, last_timestamp_ + 1);
  last_timestamp_ = timestamp;
  return timestamp;
}

void Endpoint::SendFull(FrameType type, uint32_t subclass, std::vector<uint8_t> payload,
                        std::optional<uint32_t> timestamp) {
  FullFrame frame;
  frame.source_call = our_call_;
  frame.dest_call = peer_call_;
  frame.timestamp = timestamp ? *timestamp : NextTimestamp();
  frame.oseqno = oseqno_;
  frame.iseqno = iseqno_;
  frame.type = static_cast<uint8_t>(type);
  frame.subclass = subclass;
  frame.payload = std::move(payload);
  auto bytes = Encode(frame);
  if (!bytes) return;
  Log("send " + Describe(frame));
  outgoing_.push_back({peer_, *bytes});
  if (Unsequenced(frame)) return;
  ++oseqno_;
  pending_.push_back({std::move(*bytes), frame.oseqno, frame.timestamp, now_ms_,
                      settings_.retransmit_ms, 1});
}

void Endpoint::SendIax(IaxCommand command, std::vector<uint8_t> payload,
                       std::optional<uint32_t> timestamp) {
  SendFull(FrameType::IAX, static_cast<uint32_t>(command), std::move(payload), timestamp);
}

void Endpoint::SendControl(ControlCommand command) {
  SendFull(FrameType::CONTROL, static_cast<uint32_t>(command), {});
}

void Endpoint::SendAck(const FullFrame& frame) {
  // An ACK carries the time of the frame it acknowledges.
  SendIax(IaxCommand::ACK, {}, frame.timestamp);
}

void Endpoint::SendOneOff(const Address& to, const FullFrame& frame) {
  auto bytes = Encode(frame);
  if (!bytes) return;
  Log("send " + Describe(frame));
  outgoing_.push_back({to, *bytes});
}

void Endpoint::Acknowledged(uint8_t iseqno) {
  std::erase_if(pending_, [&](const Pending& p) { return SeqBefore(p.oseqno, iseqno); });
}

std::vector<Datagram> Endpoint::TakeOutgoing() { return std::exchange(outgoing_, {}); }

void Endpoint::Poll(uint32_t now_ms) {
  now_ms_ = now_ms;
  for (auto& pending : pending_) {
    if (now_ms - pending.sent_ms < pending.wait_ms) continue;
    if (pending.tries > settings_.max_retransmits) {
      // A HANGUP that nobody acknowledges is over all the same.
      pending_.clear();
      End("no answer from the far end after " + std::to_string(settings_.max_retransmits) +
          " retransmissions");
      return;
    }
    auto bytes = pending.bytes;
    bytes[2] |= 0x80;  // the R bit: the far end knows it may have this already
    outgoing_.push_back({peer_, bytes});
    pending.sent_ms = now_ms;
    pending.wait_ms = std::min(pending.wait_ms * 2, MAX_RETRANSMIT_WAIT_MS);
    ++pending.tries;
    ++retransmissions_;
  }
}

void Endpoint::Receive(std::span<const uint8_t> datagram, const Address& from, uint32_t now_ms) {
  now_ms_ = now_ms;
  auto full = IsFullFrame(datagram);
  if (!full) return;
  if (*full) {
    if (auto frame = DecodeFull(datagram)) HandleFull(*frame, from);
    return;
  }
  auto mini = DecodeMini(datagram);
  if (!mini || from != peer_ || mini->source_call != peer_call_ || peer_call_ == 0) return;
  // The mini frame holds the low 16 bits; the rest follow the last frame's,
  uint32_t timestamp = (peer_voice_timestamp_ & 0xFFFF0000u) | mini->timestamp;
  // a step either way when the low bits have gone round since it (a late
  // frame from before the wrap comes back a step).
  int32_t ahead = static_cast<int32_t>(timestamp - peer_voice_timestamp_);
  if (ahead < -0x8000) timestamp += 0x10000;
  if (ahead > 0x8000) timestamp -= 0x10000;
  TakeAudio(timestamp, mini->payload);
}

void Endpoint::HandleFull(const FullFrame& frame, const Address& from) {
  if (frame.Is(IaxCommand::NEW) && frame.dest_call == 0 &&
      !(from == peer_ && frame.source_call == peer_call_)) {
    HandleNew(frame, from);
    return;
  }
  bool ours = from == peer_ && frame.dest_call == our_call_ && our_call_ != 0 &&
              (peer_call_ == 0 || frame.source_call == peer_call_);
  if (!ours) {
    Log("dropped, not our call: " + Describe(frame));
    return;
  }
  if (peer_call_ == 0) peer_call_ = frame.source_call;
  Log("recv " + Describe(frame));
  Acknowledged(frame.iseqno);
  if (frame.Is(IaxCommand::ACK)) {
    std::erase_if(pending_, [&](const Pending& p) { return p.timestamp == frame.timestamp; });
    return;
  }
  if (frame.Is(IaxCommand::INVAL)) {
    pending_.clear();
    End("the far end does not know the call (INVAL)");
    return;
  }
  if (frame.Is(IaxCommand::VNAK)) {
    // Everything from the number it asks for on, again and in order.
    for (auto& pending : pending_) {
      if (SeqBefore(pending.oseqno, frame.iseqno)) continue;
      auto bytes = pending.bytes;
      bytes[2] |= 0x80;
      outgoing_.push_back({peer_, bytes});
      ++retransmissions_;
    }
    return;
  }
  if (Unsequenced(frame)) return;
  if (SeqBefore(frame.oseqno, iseqno_)) {
    // Ours went missing on the way: say it again.
    SendAck(frame);
    return;
  }
  if (frame.oseqno != iseqno_) {
    // A frame went missing before this one; ask for all from the gap on.
    SendIax(IaxCommand::VNAK);
    return;
  }
  ++iseqno_;
  HandleCommand(frame);
}

void Endpoint::TakeAudio(uint32_t timestamp, std::span<const uint8_t> payload) {
  if (state_ != CallState::UP && state_ != CallState::RINGING && state_ != CallState::ACCEPTED)
    return;
  auto samples = DecodeSlinear(payload);
  if (!samples) return;
  if (static_cast<int32_t>(timestamp - peer_voice_timestamp_) > 0) peer_voice_timestamp_ = timestamp;
  jitter_.Push(timestamp, *samples);
}

void Endpoint::SendVoice(std::span<const int16_t, VOICE_SAMPLES> samples) {
  if (state_ != CallState::UP) return;
  if (!voice_started_) {
    voice_timestamp_ = now_ms_ - start_ms_;
  }
  auto payload = EncodeSlinear(samples);
  // A full frame first, so the far end learns the format, and again each
  // time the mini frames' time passes a multiple of FULL_VOICE_EVERY_MS,
  // the 16-bit wrap among them.
  bool full = !voice_started_ || voice_timestamp_ / FULL_VOICE_EVERY_MS !=
                                     (voice_timestamp_ - VOICE_FRAME_MS) / FULL_VOICE_EVERY_MS;
  voice_started_ = true;
  if (full) {
    SendFull(FrameType::VOICE, FORMAT_SLINEAR, std::move(payload), voice_timestamp_);
  } else {
    MiniFrame mini{our_call_, static_cast<uint16_t>(voice_timestamp_), std::move(payload)};
    if (auto bytes = Encode(mini)) outgoing_.push_back({peer_, std::move(*bytes)});
  }
  voice_timestamp_ += VOICE_FRAME_MS;
}

bool Endpoint::TakeVoice(std::span<int16_t, VOICE_SAMPLES> samples) { return jitter_.Pop(samples); }

}  // namespace qxfax::iax2
