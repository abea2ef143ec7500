#include "demokit/delay.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace qxfax {
namespace {

struct DelayCase {
  const char* name;
  uint32_t start;
  uint32_t step;     // ticks between two readings
  int16_t seconds;
  uint32_t last;     // the reading that ends the wait
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const DelayCase& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t DAY = platform::TICKS_PER_DAY;

const DelayCase kCases[] = {
    // A reading equal to the target ends the wait: 18n ticks at most.
    {"one_second", 1000, 1, 1, 1018},
    {"three_seconds", 1000, 1, 3, 1054},
    // Coarse readings stop at the first one at or past the target.
    {"coarse_clock", 1000, 5, 1, 1020},
    {"zero_ends_at_next_reading", 1000, 1, 0, 1001},
    {"negative_ends_at_next_reading", 1000, 1, -4, 1001},
    // Across midnight the count starts again at 0; the wait still ends after
    // its 18 ticks, not a day later.
    {"across_midnight", DAY - 5, 1, 1, 13},
    {"starting_on_the_last_tick", DAY - 1, 1, 1, 17},
};

class DelayTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(DelayTest, EndsAtTheFirstReadingAfterItsTicks) {
  const DelayCase& c = GetParam();
  test::FakeTicks ticks;
  ticks.now = c.start;
  ticks.step = c.step;
  demokit::Delay(ticks, c.seconds);
  uint32_t last_reading = (ticks.now + DAY - c.step) % DAY;
  EXPECT_EQ(last_reading, c.last);
  // The start reading, then every step up to the last one.
  uint32_t span = (c.last + DAY - c.start) % DAY;
  EXPECT_EQ(ticks.reads, 1 + span / c.step);
}

INSTANTIATE_TEST_SUITE_P(Waits, DelayTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qxfax
