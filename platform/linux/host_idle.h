// The idle count and the tick count on Linux.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/idle.h"
#include "platform/ticks.h"

namespace qxfax::linux {

// The length of one idle count, from QXFAX_IDLE_MICROSECONDS: the stand-in
// for the processor's speed. Unset, it is 2000 us, so the poll limit of
// 65,536 polls is about two minutes; tests that must see the limit shorten
// it. Returns the length in microseconds, or nullopt (with error set) when
// the setting is not a whole number from 0 to 1,000,000.
std::optional<long> IdleStepMicroseconds(const char* setting, std::string& error);

// One idle count sleeps the length above, giving the processor away.
class HostIdle final : public platform::Idle {
 public:
  // Takes the length from the environment; a bad setting is said once on
  // standard error, under the program's name, and the default is used.
  explicit HostIdle(const char* program);
  void Count() override;

 private:
  long count_ns_;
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

// The tick count for a program that waits on it without end, as demokit's
// delays do: each reading first runs before_wait (demokit brings its screen
// up to date, since every reading is a wait) and sleeps a millisecond, so
// that the wait holds no whole core; a tick is 55 ms long, so no tick is
// missed. Read returns HostTicks' count.
class PacedTicks final : public platform::Ticks {
 public:
  explicit PacedTicks(std::function<void()> before_wait) : before_wait_(std::move(before_wait)) {}
  uint32_t Read() override;

 private:
  std::function<void()> before_wait_;
  HostTicks ticks_;
};

}  // namespace qxfax::linux
