/*
 * Lets a polling program give the processor away. An idle count wakes the boards and sleeps to a
 * deadline that follows from the previous one, with the step read from the environment once, at
 * construction. The tick count is the local time of day at the start plus the monotonic time
 * since; its paced form runs a callback, wakes the boards and sleeps a millisecond before each
 * reading.
 */
#include "platform/linux/host_idle.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/board_wake.h"

namespace qxfax::linux {

namespace {

constexpr long DEFAULT_IDLE_US = 2000;
constexpr long MAX_IDLE_US = 1'000'000;
constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;

constexpr int64_t NS_PER_SECOND = 1'000'000'000;

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

double Monotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

std::optional<long> IdleStepMicroseconds(const char* setting, std::string& error) {
  if (setting == nullptr || *setting == '\0') return DEFAULT_IDLE_US;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(setting, &end, 10);
  // strtol skips blanks, takes a sign and stops at the first stray character, so the first
  // character must be a digit and the end must be the terminator: "2000us" fails at the "u". errno
  // catches a number too long for a long.
  if (errno != 0 || *end != '\0' || *setting < '0' || *setting > '9' || value > MAX_IDLE_US) {
    error = std::string("QXFAX_IDLE_MICROSECONDS=") + setting +
            " is not a whole number of microseconds from 0 to 1000000";
    return std::nullopt;
  }
  return value;
}

HostIdle::HostIdle(const char* program) {
  std::string error;
  std::optional<long> us = IdleStepMicroseconds(std::getenv("QXFAX_IDLE_MICROSECONDS"), error);
  if (!us) std::fprintf(stderr, "%s: %s; using %ld\n", program, error.c_str(), DEFAULT_IDLE_US);
  count_ns_ = us.value_or(DEFAULT_IDLE_US) * 1000;
}

int64_t IdleDeadline(std::optional<int64_t> previous_ns, int64_t now_ns, int64_t step_ns) {
  step_ns = std::max(step_ns, MIN_IDLE_STEP_NS);
  if (!previous_ns) return now_ns + step_ns;
  // With a step of 2,000,000 and a previous end of 10,000,000, a call at 10,500,000 ends at
  // 12,000,000; one at 15,000,000 ends at once.
  return std::max(*previous_ns + step_ns, now_ns);
}

void HostIdle::Count() {
  // A program idles right after it posts: the board hears of the post now
  // instead of at its next look.
  WakeAtIdle();
  int64_t deadline = IdleDeadline(last_deadline_ns_, MonotonicNs(), count_ns_);
  last_deadline_ns_ = deadline;
  // A deadline, not a length: a sleep cut short by a signal sleeps on to the
  // same end, and the wake-up's lateness is not added to the next count.
  timespec until{static_cast<time_t>(deadline / NS_PER_SECOND), static_cast<long>(deadline % NS_PER_SECOND)};
  // clock_nanosleep returns its error rather than setting errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

HostTicks::HostTicks() : start_monotonic_(Monotonic()) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  start_seconds_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(now.tv_nsec) * 1e-9;
}

uint32_t HostTicks::Read() {
  double seconds = start_seconds_ + (Monotonic() - start_monotonic_);
  auto ticks = static_cast<unsigned long long>(seconds * TICKS_PER_SECOND);
  // Wraps at midnight; an hour after it the count is 65,543.
  return static_cast<uint32_t>(ticks % platform::TICKS_PER_DAY);
}

uint32_t PacedTicks::Read() {
  if (before_wait_) before_wait_();
  WakeAtIdle();
  timespec pause{0, 1'000'000};
  // An interrupted nanosleep stores the time left in pause, so the repeat sleeps only the
  // remainder.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
  return ticks_.Read();
}

}  // namespace qxfax::linux
