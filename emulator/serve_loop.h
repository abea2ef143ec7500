// faxboard's loop over its window: the board sleeps while nothing is posted,
// woken by the program that posts, and looks by itself in a rhythm that
// follows the exchange, for a program that does not wake it.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>

#include "emulator/board.h"
#include "platform/linux/board_wake.h"

namespace qxfax::emulator {

// How long the loop may sleep before it looks at the window again.
//
// A program that wakes the board (faxcmd and demokit on Linux, at each idle
// after a post) is answered at once, so the board then looks only every
// quiet_look: often enough for one that stops waking it (an old build) and
// for its own business (a call coming in). A post found without a wake-up is
// a program that will not wake it: for exchange_for after it the board
// looks every exchange_look, quick enough for an exchange, and then goes
// back to the quiet rhythm. A board whose far end is finishing the call
// looks every exchange_look too, since no program posts meanwhile.
class ServeRhythm {
 public:
  struct Lengths {
    Clock::duration quiet_look = std::chrono::milliseconds(15);
    Clock::duration exchange_look = std::chrono::milliseconds(1);
    Clock::duration exchange_for = std::chrono::seconds(1);
  };

  ServeRhythm() = default;
  explicit ServeRhythm(Lengths lengths) : lengths_(lengths) {}

  // How the poll that found something was reached.
  enum class Found {
    WOKEN,     // after a program's wake-up
    LOOKING,   // after a sleep that ran out
    AT_DUE,    // after a sleep to the board's own due time: expected
  };

  // Notes a poll at now that found something.
  void Active(Clock::time_point now, Found how);

  // Returns the longest sleep before the next look at now. finishing: the
  // board waits on its far end, not on the program.
  Clock::duration Sleep(Clock::time_point now, bool finishing) const;

 private:
  Lengths lengths_;
  std::optional<Clock::time_point> unwoken_post_;  // the last post no wake-up came with
};

// Polls the board until stop or cut turns true, sleeping on wake between
// looks as rhythm says and never past the board's next due answer. A stop
// is seen at the latest one quiet_look after it is asked for; a signal that
// asks for it ends the sleep at once.
void ServeBoard(Board& board, linux::WakeWait& wake, ServeRhythm rhythm,
                const std::atomic<bool>& stop, const std::atomic<bool>& cut);

}  // namespace qxfax::emulator
