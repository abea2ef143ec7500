/*
 * Checks which segments the board scan tries, in what order, and what it reads there. Each test
 * plants signatures in a fresh fake memory, calls LocateBoard with a start segment and compares
 * the segment returned, where 0 means none found. A table covers range and grid; single tests
 * cover read counts, near misses and continuing a scan.
 */
#include "board/locate.h"

#include <gtest/gtest.h>

#include "board/mailbox.h"
#include "tests/support/fake_memory.h"

namespace qxfax {
namespace {

struct LocateCase {
  const char* name;
  std::vector<uint16_t> boards;  // segments holding the signature
  uint16_t expected;
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const LocateCase& c, std::ostream* out) { *out << c.name; }

// Candidates lie 0x80 segments, or 0x800 bytes, apart, so 0x8040 falls half a window in and is
// passed over.
const LocateCase kCases[] = {
    {"first_candidate", {0x8000}, 0x8000},
    {"last_candidate", {0xEF80}, 0xEF80},
    {"at_F000_not_scanned", {0xF000}, 0},
    {"below_range", {0x7F80}, 0},
    {"off_window_boundary", {0x8040}, 0},
    {"lowest_wins", {0xD000, 0xC800}, 0xC800},
    {"none", {}, 0},
};

class LocateBoardTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(LocateBoardTest, FindsOnlyWindowsOnTheScanGrid) {
  test::FakeMemory memory;
  for (uint16_t segment : GetParam().boards) memory.PlaceSignature(segment);
  EXPECT_EQ(board::LocateBoard(memory, 0), GetParam().expected);
  EXPECT_FALSE(memory.AnyWrite());
}

INSTANTIATE_TEST_SUITE_P(Windows, LocateBoardTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocateBoard, LastCandidateIsThe224thAndOnlySignatureBytesAreRead) {
  test::FakeMemory memory;
  memory.PlaceSignature(0xEF80);
  ASSERT_EQ(board::LocateBoard(memory, 0), 0xEF80);
  // A miss costs one read at each candidate whose first byte differs.
  const auto& reads = memory.ReadAddresses();
  // (0xEF80 - 0x8000) / 0x80 is 223 misses at one read each, then five reads for the match.
  EXPECT_EQ(reads.size(), 223u + 5u);
  for (uint32_t address : reads) {
    uint32_t offset = address % 0x800;
    EXPECT_LT(offset, 5u) << std::hex << address;
  }
  EXPECT_EQ(reads.front(), 0x80000u);
}

TEST(LocateBoard, FourMatchingBytesOfFiveAreNoMatch) {
  test::FakeMemory memory;
  memory.PlaceSignature(0x9000);
  // Only the fifth byte is spoiled, so the scan must reject a late mismatch and still go on to
  // 0xA000.
  memory.At(0x9000, 4) = 'X';
  memory.PlaceSignature(0xA000);
  EXPECT_EQ(board::LocateBoard(memory, 0), 0xA000);
}

TEST(LocateBoard, SignatureIsCaseExact) {
  test::FakeMemory memory;
  memory.PlaceSignature(0x9000);
  memory.At(0x9000, 0) = 'v';
  EXPECT_EQ(board::LocateBoard(memory, 0), 0);
}

TEST(LocateBoard, NonZeroStartContinuesBehindIt) {
  test::FakeMemory memory;
  memory.PlaceSignature(0xC800);
  memory.PlaceSignature(0xD000);
  EXPECT_EQ(board::LocateBoard(memory, 0xC800), 0xD000);
  // The scan does not wrap: 0xC800 lies below the start, so the answer is 0.
  EXPECT_EQ(board::LocateBoard(memory, 0xD000), 0);
}

}  // namespace
}  // namespace qxfax
