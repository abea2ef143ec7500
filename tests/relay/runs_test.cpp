/*
 * Checks how changes to the window are packed into runs and unpacked again. AddChanges compares
 * the present bytes with a shadow, hands the differences to a RunWriter and brings the shadow up
 * to date for what was written; ApplyRuns turns the payload back into single writes, which Apply
 * records in order. COMMAND is left out by AddChanges and added by the caller afterwards, so it
 * lands last. A payload with one bad run must be refused whole.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "relay/frame.h"
#include "relay/runs.h"

namespace qxfax::relay {
namespace {

using Window = std::array<uint8_t, WINDOW_LENGTH>;

struct Written {
  uint16_t offset;
  uint8_t byte;
  bool operator==(const Written&) const = default;
};

std::vector<Written> Apply(std::span<const uint8_t> payload, bool& good) {
  std::vector<Written> written;
  good = ApplyRuns(payload, [&](uint16_t offset, uint8_t byte) { written.push_back({offset, byte}); });
  return written;
}

TEST(Runs, CarryOnlyWhatChangedWithCommandLastAndBringTheShadowInStep) {
  Window shadow{}, now{};
  now[3] = 1;
  now[COMMAND_OFFSET] = 0x21;
  now[6] = 2;
  now[7] = 3;
  // The last offset of the window, to catch a scan that stops one short.
  now[2047] = 9;
  std::vector<uint8_t> room(MAX_PAYLOAD);
  RunWriter writer(room, 0x44);
  ASSERT_TRUE(AddChanges([&](uint16_t o) { return now[o]; }, shadow.data(), 0, WINDOW_LENGTH, writer));
  ASSERT_TRUE(writer.Add(COMMAND_OFFSET, std::span<const uint8_t>(&now[COMMAND_OFFSET], 1)));
  EXPECT_EQ(writer.Written()[0], 0x44);
  bool good = false;
  auto written = Apply(writer.Written(), good);
  ASSERT_TRUE(good);
  EXPECT_EQ(written, (std::vector<Written>{{3, 1}, {6, 2}, {7, 3}, {2047, 9}, {5, 0x21}}));
  // COMMAND is the caller's to take into the shadow, once it went.
  now[COMMAND_OFFSET] = 0;
  EXPECT_EQ(shadow, now);
}

TEST(Runs, WhatDoesNotFitStaysForTheNextPayload) {
  Window shadow{}, now{};
  // The values run from 1 to 255 and never 0, so all 1000 bytes differ from the zeroed shadow.
  for (uint16_t i = 100; i < 1100; ++i) now[i] = static_cast<uint8_t>(i % 255 + 1);
  std::vector<uint8_t> small(300);
  std::vector<Written> all;
  // A payload of 300 bytes loses one to the leading code and at least four to a run's head,
  // leaving 295 at most, so 1000 bytes need four rounds or more. The bound of ten ends the test if
  // AddChanges never reports that it is done.
  for (int payloads = 0; payloads < 10; ++payloads) {
    RunWriter writer(small, 0);
    bool done = AddChanges([&](uint16_t o) { return now[o]; }, shadow.data(), 0, WINDOW_LENGTH, writer);
    bool good = false;
    auto part = Apply(writer.Written(), good);
    ASSERT_TRUE(good);
    all.insert(all.end(), part.begin(), part.end());
    if (done) break;
  }
  ASSERT_EQ(all.size(), 1000u);
  for (uint16_t i = 0; i < 1000; ++i) EXPECT_EQ(all[i], (Written{uint16_t(100 + i), uint8_t((100 + i) % 255 + 1)}));
  EXPECT_EQ(shadow, now);
}

struct BadPayload {
  const char* name;
  std::vector<uint8_t> payload;
};
// After the leading code byte, a run is offset and length, each low byte first, then its bytes.
// The first case starts at 0x07FF, or 2047, with length 2 and so ends one past the window.
const BadPayload kBad[] = {
    {"ARunPastTheWindow", {0, 0xFF, 0x07, 2, 0, 1, 2}},
    {"AnOffsetPastTheWindow", {0, 0x00, 0x08, 1, 0, 1}},
    {"ARunLongerThanItsBytes", {0, 10, 0, 4, 0, 1, 2}},
    {"AHeadCutShort", {0, 10, 0, 1}},
};

class RunsRefuse : public testing::TestWithParam<BadPayload> {};

TEST_P(RunsRefuse, AndWriteNothingOfAGoodRunBeforeIt) {
  std::vector<uint8_t> payload = {0, 20, 0, 1, 0, 0x77};
  // The bad payload's own leading byte is skipped, since the good run already brought one.
  payload.insert(payload.end(), GetParam().payload.begin() + 1, GetParam().payload.end());
  bool good = true;
  auto written = Apply(payload, good);
  EXPECT_FALSE(good);
  EXPECT_TRUE(written.empty());
}

// gtest names each case by its name, not by its bytes.
void PrintTo(const BadPayload& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Payloads, RunsRefuse, testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qxfax::relay
