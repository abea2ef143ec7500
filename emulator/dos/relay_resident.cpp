#include "emulator/dos/relay_resident.h"

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/dos/uart.h"
#include "platform/dos/far.h"

namespace qxfax::boardtsr {

RelayState relay_state;

namespace {

// Bytes read from the port in one tick at most: more than 115200 bit/s
// brings in a millisecond, so a backlog drains, and few enough that a tick
// stays short.
constexpr int MAX_READ_A_TICK = 48;
// The part of the window looked at on every tick; the data buffer only
// changes before the program posts a code, and is looked at then.
constexpr uint16_t SETTINGS_END = board::DATA_BUFFER;

RelayState& s = relay_state;

void Snapshot() {
  dos::CopyFromFar(s.segment, 0, s.shadow, relay::WINDOW_LENGTH);
  s.session.Restart(true);
  s.out.StartSnapshot(s.snapshot_nonce, s.session.Ack());
  ++s.frames_out;
}

void Empty(uint8_t type) {
  s.out.StartEmpty(type, s.session.Ack());
  ++s.frames_out;
}

// Starts the next frame, when one is due.
void Compose() {
  if (s.snapshot_owed) {
    s.snapshot_owed = false;
    return Snapshot();
  }
  if (s.nak_owed) {
    s.nak_owed = false;
    return Empty(relay::NAK);
  }
  if (!s.session.Up()) return;
  if (s.session.MaySend()) {
    FrameOut& out = s.out;
    out.BeginUpdate(SETTINGS_END);
    auto now = [](uint16_t offset) { return dos::PeekByte(s.segment, offset); };
    bool all = out.AddChanges(now, s.shadow, 0, SETTINGS_END);
    uint8_t command = now(board::COMMAND);
    if (command != s.shadow[board::COMMAND]) {
      // A code posted: the block it may hand over goes with it, then the
      // code itself, last.
      all = all && out.AddChanges(now, s.shadow, SETTINGS_END, relay::WINDOW_LENGTH);
      if (all && out.AddCommand(command)) s.shadow[board::COMMAND] = command;
    }
    if (!out.Empty()) {
      uint8_t seq = s.session.TakeSeq();
      out.StartUpdate(seq, s.session.Ack());
      ++s.frames_out;
      return;
    }
  }
  if (s.session.AckOwed()) Empty(relay::ACK);
}

// What faxboard's Board wrote, into the window. Its answer in COMMAND goes
// in only over the code it answers: a program that posted another since
// (demokit writes ERROR_CLEAR and INIT back to back) keeps its code, which
// the next UPDATE carries.
void Apply(const relay::Frame& frame) {
  uint8_t replaces = frame.length > 0 ? frame.payload[0] : 0;
  bool good = relay::ApplyRuns(frame.Payload(), [replaces](uint16_t offset, uint8_t byte) {
    if (offset == board::COMMAND && dos::PeekByte(s.segment, offset) != replaces) return;
    dos::PokeByte(s.segment, offset, byte);
    s.shadow[offset] = byte;
  });
  if (!good) {
    s.session.Down();
    s.nak_owed = true;
  }
}

void Take(const relay::Frame& frame) {
  ++s.frames_in;
  using Verdict = relay::Session::Verdict;
  switch (s.session.Receive(frame)) {
    case Verdict::TAKE:
      s.ever_up = true;
      return Apply(frame);
    case Verdict::RESYNC:
      s.session.Down();
      s.nak_owed = true;
      return;
    case Verdict::IGNORE:
      return;
    case Verdict::OTHER:
      break;
  }
  if (frame.type == relay::HELLO && frame.length == 1) {
    // Whatever was on its way belongs to the link before: the snapshot goes
    // once the frame being sent is out, and only it counts for faxboard.
    s.session.Down();
    s.nak_owed = false;
    s.snapshot_owed = true;
    s.snapshot_nonce = frame.payload[0];
  }
}

}  // namespace

}  // namespace qxfax::boardtsr

using namespace qxfax::boardtsr;

extern "C" void RelayTick() {
  uint16_t port = s.port;
  for (int i = 0; i < MAX_READ_A_TICK; ++i) {
    uint8_t status = PortIn(port + UART_LSR);
    if ((status & LSR_OVERRUN) != 0 && s.lost != 0xFFFF) ++s.lost;
    if ((status & LSR_DATA_READY) == 0) break;
    uint16_t dropped = s.reader.Dropped();
    bool complete = s.reader.Push(PortIn(port + UART_DATA));
    if (s.reader.Dropped() != dropped) {
      if (s.lost != 0xFFFF) ++s.lost;
      // The damaged frame may have carried faxboard's answer.
      if (s.session.Up()) {
        s.session.Down();
        s.nak_owed = true;
      }
    }
    if (complete) Take(s.reader.Last());
  }

  // DOSBox drops CTS and DSR when faxboard goes; a null-modem cable with
  // its modem lines does the same. A line that never was up (a cable of
  // three wires) says nothing.
  bool lines_up = (PortIn(port + UART_MSR) & MSR_CTS_DSR) != 0;
  if (s.lines_up && !lines_up) {
    s.session.Down();
    s.reader.Reset();
  }
  s.lines_up = lines_up;

  if (!s.out.Busy()) Compose();
  if (s.out.Busy() && (PortIn(port + UART_LSR) & LSR_TRANSMIT_EMPTY) != 0) {
    for (uint8_t n = 0; n < TRANSMIT_FIFO && s.out.Busy(); ++n) {
      PortOut(port + UART_DATA, s.out.Next(s.shadow));
    }
  }
}
