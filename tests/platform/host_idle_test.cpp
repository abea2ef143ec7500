// The idle step's setting: the stand-in for the processor's speed.
#include "platform/linux/host_idle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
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
