/*
 * Pins down the byte layout of the board's configuration record: where the identifier and slot
 * texts lie, and how the receive setting is chosen.
 */
#include "board/config_record.h"

#include <gtest/gtest.h>

#include <string>

namespace qxfax {
namespace {

std::string Id(const board::ConfigRecord& record) {
  std::array<uint8_t, 20> id{};
  board::StationIdFromRecord(record, id);
  return {id.begin(), id.end()};
}

TEST(DefaultImage, HoldsTheIdentifierTheSlotsAndByte106) {
  const auto& image = board::DefaultImage;
  EXPECT_EQ(Id(image), "01234567890123456789");
  EXPECT_EQ(std::string(image.begin() + 4, image.begin() + 24), "98765432109876543210");
  for (int slot = 0; slot < 5; ++slot) {
    // Slots are 11 bytes each from 37: the third starts at 59, the last ends before 92.
    std::string text(image.begin() + 37 + 11 * slot, image.begin() + 37 + 11 * slot + 11);
    EXPECT_EQ(text, std::string("Group ") + char('1' + slot) + std::string("   ") + '\0');
  }
  EXPECT_EQ(image[106], 1);
  int nonzero = 0;
  for (uint8_t b : image) nonzero += b != 0;
  // 20 digits, five slots of 10 characters (the closing NUL is not counted) and byte 106 make 71,
  // so a stray byte anywhere else fails.
  EXPECT_EQ(nonzero, 20 + 5 * 10 + 1);
}

TEST(StationId, IsTheRecordBytesReversed) {
  board::ConfigRecord record{};
  // 'A' lands at 4 and 'T' at 23, so the identifier reads from T back.
  for (int i = 0; i < 20; ++i) record[4 + i] = static_cast<uint8_t>('A' + i);
  EXPECT_EQ(Id(record), "TSRQPONMLKJIHGFEDCBA");
}

struct ReceiveCase {
  uint8_t byte104, byte106, expected;
};

TEST(ReceiveSetting, Byte104SelectsByte106OrFifteen) {
  // The 0xFF case shows that 1 is not the only value that selects byte 106, and that a 0 there is
  // returned as it is.
  const ReceiveCase kCases[] = {{1, 5, 5}, {0, 5, 0x0F}, {0, 0, 0x0F}, {0xFF, 0, 0}};
  for (const auto& c : kCases) {
    board::ConfigRecord record{};
    record[104] = c.byte104;
    record[106] = c.byte106;
    EXPECT_EQ(board::ReceiveSetting(record), c.expected) << int(c.byte104) << "/" << int(c.byte106);
  }
}

}  // namespace
}  // namespace qxfax
