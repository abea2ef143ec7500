// faxboard's half of a relayed window: a 2048-byte buffer the Board answers
// on, kept in step over the link with the window of the resident relay in
// DOS. Bytes go whichever way they were written: what the program wrote
// comes in UPDATEs and SNAPSHOTs, what the Board wrote goes out in UPDATEs,
// each side's shadow holding what the other side holds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emulator/board.h"
#include "emulator/window.h"
#include "relay/frame.h"
#include "relay/runs.h"
#include "relay/session.h"

namespace qxfax::emulator {

class RelayWindow {
 public:
  RelayWindow();

  // The window the Board answers on.
  Window& BoardWindow() { return window_; }

  // A new connection: nothing of the old one counts, and HELLOs go until the
  // relay answers.
  void Connected();
  // The connection is gone: nothing goes out until the next one.
  void Disconnected();
  // A board that has just come up on the window: the signature goes in
  // last. COMMAND is left as the program's window holds it: a code still
  // standing there (posted before the link was lost) is one no board will
  // answer, and an IDLE written over it would reach the program as the
  // answer. The new Board ignores what stands, as any board coming up does.
  // Returns nothing.
  void ComeUp();

  enum class Event {
    NONE,
    UP,      // the first snapshot of this connection: the window is the program's now
    RESYNC,  // a later snapshot: the window was brought back in step
  };
  // Takes the bytes that came over the link. Returns what they brought
  // about; UP only once a connection.
  Event Feed(std::span<const uint8_t> bytes, Clock::time_point now);

  // Appends whatever is to go out now to out: a HELLO when one is due, the
  // bytes the Board wrote since the last call (as the credits allow), or a
  // bare ACK.
  void Outgoing(std::vector<uint8_t>& out, Clock::time_point now);

  bool Up() const { return session_.Up(); }
  // Returns the frames dropped as damaged on this connection.
  unsigned Dropped() const { return dropped_; }

 private:
  Event Take(const relay::Frame& frame, Clock::time_point now);
  void Adopt(const relay::Frame& snapshot, bool keep_answer);
  void Hello(std::vector<uint8_t>& out, Clock::time_point now);
  void Send(uint8_t type, uint8_t seq, std::span<const uint8_t> payload, std::vector<uint8_t>& out);

  std::array<uint8_t, relay::WINDOW_LENGTH> buffer_{};
  std::array<uint8_t, relay::WINDOW_LENGTH> shadow_{};
  Window window_;
  relay::Session session_;
  relay::FrameReader reader_;
  bool connected_ = false;
  bool was_up_ = false;      // a snapshot came on this connection
  bool hello_wanted_ = false;
  Clock::time_point next_hello_{};
  uint8_t last_post_;        // COMMAND as the program last posted it
  unsigned dropped_ = 0;
  std::array<uint8_t, relay::MAX_PAYLOAD> payload_{};
};

}  // namespace qxfax::emulator
