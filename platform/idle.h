// The idle count that spaces faxcmd's polls of the board.
#pragma once

namespace qxfax::platform {

// Number of idle steps in one idle count.
constexpr unsigned IDLE_STEPS = 65536;

class Idle {
 public:
  virtual ~Idle() = default;
  // Counts idly through IDLE_STEPS steps. On Linux that is a wait of about
  // 2 ms (QXFAX_IDLE_MICROSECONDS) that gives the processor away, so 65,536
  // unanswered polls last about two minutes: time enough for a board to
  // dial and reach the far end.
  virtual void Count() = 0;
};

}  // namespace qxfax::platform
