#include "emulator/serve_loop.h"

#include <algorithm>

namespace qxfax::emulator {

void ServeRhythm::Active(Clock::time_point now, Found how) {
  switch (how) {
    case Found::WOKEN:
      // The program wakes the board: it will for its next post too.
      unwoken_post_.reset();
      break;
    case Found::LOOKING:
      unwoken_post_ = now;
      break;
    case Found::AT_DUE:
      break;
  }
}

Clock::duration ServeRhythm::Sleep(Clock::time_point now, bool finishing) const {
  if (finishing) return lengths_.exchange_look;
  if (unwoken_post_ && now - *unwoken_post_ < lengths_.exchange_for) return lengths_.exchange_look;
  return lengths_.quiet_look;
}

void ServeBoard(Board& board, linux::WakeWait& wake, ServeRhythm rhythm,
                const std::atomic<bool>& stop, const std::atomic<bool>& cut) {
  using Found = ServeRhythm::Found;
  // How the last sleep ended, for what the polls after it find: a post
  // made while the board was busy is found without a sleep and counts as
  // the sleep before it did.
  Found how = Found::LOOKING;
  while (!stop.load() && !cut.load()) {
    auto now = Clock::now();
    if (board.Poll(now)) {
      rhythm.Active(now, how);
      continue;
    }
    auto sleep = rhythm.Sleep(now, board.WaitsOnFarEnd());
    bool to_due = false;
    if (auto due = board.NextDue(); due && *due - now <= sleep) {
      sleep = std::max(*due - now, Clock::duration::zero());
      to_due = true;
    }
    if (sleep <= Clock::duration::zero()) {
      how = Found::AT_DUE;
      continue;
    }
    bool woken = wake.Wait(std::chrono::duration_cast<std::chrono::nanoseconds>(sleep)) ==
                 linux::WakeEnd::WOKEN;
    how = woken ? Found::WOKEN : to_due ? Found::AT_DUE : Found::LOOKING;
  }
}

}  // namespace qxfax::emulator
