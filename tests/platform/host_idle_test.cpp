// The idle step's setting: the stand-in for the processor's speed.
#include "platform/linux/host_idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>

namespace qxfax::linux {
namespace {

struct SettingCase {
  const char* setting;
  std::optional<long> microseconds;  // nullopt: refused
};

const SettingCase kSettings[] = {
    {nullptr, 2000},  // unset: about two minutes for 65,536 polls
    {"", 2000},
    {"10", 10},
    {"0", 0},
    {"1000000", 1000000},
    {"1000001", std::nullopt},
    {"-1", std::nullopt},
    {"+5", std::nullopt},
    {" 5", std::nullopt},
    {"2ms", std::nullopt},
    {"fast", std::nullopt},
    {"99999999999999999999999", std::nullopt},
};

TEST(IdleStepSetting, TakesWholeMicrosecondsAndRefusesTheRest) {
  for (const SettingCase& c : kSettings) {
    std::string error;
    std::optional<long> us = IdleStepMicroseconds(c.setting, error);
    const char* shown = c.setting == nullptr ? "(unset)" : c.setting;
    EXPECT_EQ(us, c.microseconds) << shown;
    if (c.microseconds) {
      EXPECT_EQ(error, "") << shown;
    } else {
      EXPECT_NE(error.find("QXFAX_IDLE_MICROSECONDS"), std::string::npos) << shown;
    }
  }
}

// demokit's delays read the clock without end: every reading must bring the
// screen up to date first and give the processor away, and the count it
// gives is the clock's own.
TEST(PacedTicks, EveryReadingRunsTheHookAndSleepsBeforeItCounts) {
  int hooked = 0;
  PacedTicks paced([&hooked] { ++hooked; });
  HostTicks clock;
  uint32_t before = clock.Read();
  auto started = std::chrono::steady_clock::now();
  uint32_t first = paced.Read();
  uint32_t second = paced.Read();
  auto took = std::chrono::steady_clock::now() - started;
  uint32_t after = clock.Read();
  EXPECT_EQ(hooked, 2);
  EXPECT_GE(took, std::chrono::milliseconds(2));
  // The count returns to 0 at midnight; a test across it sees the wrap.
  if (after >= before) {
    EXPECT_GE(first, before);
    EXPECT_GE(second, first);
    EXPECT_LE(second, after);
  }
}

}  // namespace
}  // namespace qxfax::linux

namespace qxfax::linux {
namespace {

constexpr int64_t STEP = 2'000'000;  // the default step, in nanoseconds

// Each count ends a step after the last one's end, whatever the program did
// in between, unless it was busy past that end: then one count at once.
TEST(IdleDeadline, EachCountEndsAStepAfterTheLastUnlessThatHasPassed) {
  struct Case {
    const char* what;
    std::optional<int64_t> previous;
    int64_t now;
    int64_t step;
    int64_t deadline;
  };
  const Case kCases[] = {
      {"the first count: a step from now", std::nullopt, 5'000'000, STEP, 7'000'000},
      {"back at once: a step after the last", 7'000'000, 7'000'100, STEP, 9'000'000},
      {"woken late, busy a while: still a step after the last", 7'000'000, 8'900'000, STEP,
       9'000'000},
      {"busy to the deadline exactly: at once", 7'000'000, 9'000'000, STEP, 9'000'000},
      {"busy past it: one count at once, no catching up", 7'000'000, 30'000'000, STEP, 30'000'000},
      {"a step of 0 still gives the processor away", 7'000'000, 7'000'000, 0,
       7'000'000 + MIN_IDLE_STEP_NS},
      {"a step of 10 us lasts the shortest step", std::nullopt, 0, 10'000, MIN_IDLE_STEP_NS},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IdleDeadline(c.previous, c.now, c.step), c.deadline) << c.what;
  }
}

// A program that polls 65,536 times, busy between polls for anything from
// nothing to several steps: its counts never take less than the 65,535
// steps between them, and after a busy spell the next count at once is
// the only one; from there the step holds again.
TEST(IdleDeadline, ThePollLimitIsNeverShorterThanItsStepsAndNeverBursts) {
  std::mt19937 dice(65536);
  std::uniform_int_distribution<int64_t> busy(0, 3 * STEP);
  int64_t now = 1'000'000'000;
  const int64_t start = now;
  std::optional<int64_t> previous;
  int64_t first_end = 0;
  bool last_at_once = false;
  for (int count = 0; count < 65536; ++count) {
    // Mostly short work, now and then a spell longer than a step.
    now += count % 97 == 0 ? busy(dice) : busy(dice) / 100;
    int64_t deadline = IdleDeadline(previous, now, STEP);
    ASSERT_GE(deadline, now);
    bool at_once = deadline == now && previous && now > *previous + STEP;
    ASSERT_FALSE(at_once && last_at_once) << "count " << count << " bursts";
    last_at_once = at_once;
    if (previous) { ASSERT_GE(deadline - *previous, STEP) << "count " << count; }
    if (!previous) first_end = deadline;
    previous = deadline;
    now = deadline;  // the sleep ends at its deadline
  }
  EXPECT_GE(now - first_end, 65535 * STEP);
  EXPECT_GE(now - start, 65536 * STEP);
}

}  // namespace
}  // namespace qxfax::linux
