// The idle count and the tick count on Linux.
#pragma once

#include "platform/idle.h"
#include "platform/ticks.h"

namespace qxfax::host {

// One idle count sleeps about 2 ms.
class HostIdle final : public platform::Idle {
 public:
  void Count() override;
};

// Ticks since local midnight, advanced by the monotonic clock, so that a
// change of the wall clock during a run cannot make a wait run wild.
class HostTicks final : public platform::Ticks {
 public:
  HostTicks();
  uint32_t Read() override;

 private:
  double start_seconds_;     // local time of day when the program started
  double start_monotonic_;   // the monotonic clock then
};

}  // namespace qxfax::host
