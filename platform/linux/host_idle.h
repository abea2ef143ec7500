// The idle count and the tick count on Linux.
#pragma once

#include <cstdint>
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

// Returns the monotonic time an idle count ends at, in nanoseconds: a step
// after the last count's end (previous_ns), so that the time a program
// spends between counts, and the system's lateness in waking it, come out
// of the step instead of adding to it. A program that was busy past that
// (now_ns beyond it) gets one count at once, now_ns, and steps from there:
// a busy spell never makes counts burst to catch up, and n counts never
// take less than n - 1 steps, so the poll limit is at least as long in wall
// time as its counts of the step. The first count (no previous_ns) ends a
// step from now. A step is never shorter than MIN_IDLE_STEP_NS.
int64_t IdleDeadline(std::optional<int64_t> previous_ns, int64_t now_ns, int64_t step_ns);

// The shortest step: what a sleep of a length of nothing took before counts
// had deadlines (the kernel's timer slack of 50 us and the wake-up), so that
// the short steps the tests set wait out the poll limit in no less time
// than they did.
constexpr int64_t MIN_IDLE_STEP_NS = 60'000;

// One idle count wakes the boards the program wrote to (WakeAtIdle) and
// gives the processor away until its deadline above.
class HostIdle final : public platform::Idle {
 public:
  // Takes the length from the environment; a bad setting is said once on
  // standard error, under the program's name, and the default is used.
  explicit HostIdle(const char* program);
  void Count() override;

 private:
  int64_t count_ns_;
  std::optional<int64_t> last_deadline_ns_;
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
// up to date, since every reading is a wait), wakes the boards the program
// wrote to, as an idle count does, and sleeps a millisecond, so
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
