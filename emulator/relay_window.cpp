#include "emulator/relay_window.h"

#include "board/codes.h"
#include "relay/runs.h"

namespace qxfax::emulator {

namespace {

// A HELLO lost while the relay was not yet listening is said again after
// this: long against the 170 ms a whole window takes at 115200 bit/s, so
// that snapshots do not pile up, short against a program's patience.
constexpr auto HELLO_AGAIN = std::chrono::milliseconds(500);

}  // namespace

RelayWindow::RelayWindow() : window_(buffer_.data()), last_post_(board::IDLE) {}

void RelayWindow::Connected() {
  connected_ = true;
  was_up_ = false;
  session_.Down();
  reader_.Reset();
  dropped_ = 0;
  hello_wanted_ = true;
  next_hello_ = {};
}

void RelayWindow::Disconnected() {
  connected_ = false;
  was_up_ = false;
  hello_wanted_ = false;
  session_.Down();
  reader_.Reset();
}

void RelayWindow::ComeUp() { window_.CopyIn(board::SIGNATURE, board::SIGNATURE_TEXT); }

RelayWindow::Event RelayWindow::Feed(std::span<const uint8_t> bytes, Clock::time_point now) {
  Event event = Event::NONE;
  for (uint8_t byte : bytes) {
    uint16_t dropped = reader_.Dropped();
    bool complete = reader_.Push(byte);
    if (reader_.Dropped() != dropped) {
      ++dropped_;
      // A damaged frame may have been an UPDATE: what it carried is lost,
      // so the two windows are brought back in step.
      if (session_.Up()) {
        session_.Down();
        hello_wanted_ = true;
        next_hello_ = {};
      }
    }
    if (!complete) continue;
    Event taken = Take(reader_.Last(), now);
    if (taken != Event::NONE) event = event == Event::UP ? Event::UP : taken;
  }
  return event;
}

RelayWindow::Event RelayWindow::Take(const relay::Frame& frame, Clock::time_point now) {
  using Verdict = relay::Session::Verdict;
  switch (session_.Receive(frame)) {
    case Verdict::TAKE: {
      bool good = relay::ApplyRuns(frame.Payload(), [this](uint16_t offset, uint8_t byte) {
        buffer_[offset] = byte;
        shadow_[offset] = byte;
        if (offset == board::COMMAND) last_post_ = byte;
      });
      if (good) return Event::NONE;
      [[fallthrough]];
    }
    case Verdict::RESYNC:
      session_.Down();
      hello_wanted_ = true;
      next_hello_ = now;
      return Event::NONE;
    case Verdict::IGNORE:
      return Event::NONE;
    case Verdict::OTHER:
      break;
  }
  if (frame.type == relay::NAK) {
    session_.Down();
    hello_wanted_ = true;
    next_hello_ = now;
    return Event::NONE;
  }
  if (frame.type != relay::SNAPSHOT || !hello_wanted_ || !session_.AnswersHello(frame)) {
    return Event::NONE;
  }
  if (frame.length != 1 + relay::RUN_HEAD + relay::WINDOW_LENGTH) return Event::NONE;
  Adopt(frame, was_up_);
  hello_wanted_ = false;
  session_.Restart(true);
  Event event = was_up_ ? Event::RESYNC : Event::UP;
  was_up_ = true;
  return event;
}

void RelayWindow::Adopt(const relay::Frame& snapshot, bool keep_answer) {
  uint8_t answer = buffer_[board::COMMAND];
  relay::ApplyRuns(snapshot.Payload(), [this](uint16_t offset, uint8_t byte) {
    buffer_[offset] = byte;
    shadow_[offset] = byte;
  });
  // Brought back in step in the middle of an exchange: a code still
  // standing in DOS that the Board took already must not be taken twice.
  // The Board's answer stays, and goes out over it.
  if (keep_answer && buffer_[board::COMMAND] == last_post_) {
    buffer_[board::COMMAND] = answer;
  } else {
    last_post_ = buffer_[board::COMMAND];
  }
}

void RelayWindow::Send(uint8_t type, uint8_t seq, std::span<const uint8_t> payload,
                       std::vector<uint8_t>& out) {
  std::size_t at = out.size();
  out.resize(at + relay::MAX_FRAME);
  std::size_t length = relay::EncodeFrame(type, seq, session_.Ack(), payload,
                                          std::span(out).subspan(at));
  out.resize(at + length);
}

void RelayWindow::Hello(std::vector<uint8_t>& out, Clock::time_point now) {
  if (now < next_hello_) return;
  next_hello_ = now + HELLO_AGAIN;
  uint8_t nonce = session_.NextHello();
  Send(relay::HELLO, 0, std::span(&nonce, 1), out);
}

void RelayWindow::Outgoing(std::vector<uint8_t>& out, Clock::time_point now) {
  if (!connected_) return;
  if (hello_wanted_) return Hello(out, now);
  if (!session_.Up()) return;
  while (session_.MaySend()) {
    // The code the answer replaces, so that the relay writes the answer
    // only over it.
    relay::RunWriter writer(payload_, shadow_[board::COMMAND]);
    auto now_byte = [this](uint16_t offset) { return buffer_[offset]; };
    // The runs that do not fit go in the next UPDATE, COMMAND after them.
    bool all = relay::AddChanges(now_byte, shadow_.data(), 0, relay::WINDOW_LENGTH, writer);
    if (all && buffer_[board::COMMAND] != shadow_[board::COMMAND]) {
      uint8_t command = buffer_[board::COMMAND];
      if (writer.Add(board::COMMAND, std::span(&command, 1))) shadow_[board::COMMAND] = command;
    }
    if (writer.Empty()) break;
    Send(relay::UPDATE, session_.TakeSeq(), writer.Written(), out);
  }
  if (session_.AckOwed()) Send(relay::ACK, 0, {}, out);
}

}  // namespace qxfax::emulator
