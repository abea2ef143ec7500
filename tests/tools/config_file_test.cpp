// qxfax-config's record: the default image with the user's choices over it,
// what it refuses, and how it shows a file as each program reads it.
#include "tools/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxfax::test {
namespace {

using namespace board;
using tools::BuildRecord;
using tools::RecordChoices;
using tools::ShowRecord;

TEST(ConfigFileTest, NoChoicesGiveTheDefaultImage) {
  std::string error;
  auto record = BuildRecord({}, error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(*record, DefaultImage);
  EXPECT_EQ(record->size(), 134u);
}

TEST(ConfigFileTest, ChoicesLandInTheirBytes) {
  RecordChoices choices;
  choices.station_id = "ABCDEFGHIJKLMNOPQRST";
  choices.pulse = true;
  choices.no_dial_tone_wait = true;
  choices.sets = {"98=3", "0x71=0x10", "133=255", "110=0"};
  std::string error;
  auto record = BuildRecord(choices, error);
  ASSERT_TRUE(record) << error;
  // Stored reversed: the first character in byte 23, the last in byte 4.
  EXPECT_EQ((*record)[23], 'A');
  EXPECT_EQ((*record)[4], 'T');
  std::array<uint8_t, 20> id{};
  StationIdFromRecord(*record, id);
  EXPECT_EQ(std::string(id.begin(), id.end()), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ((*record)[REC_NO_DIAL_TONE_WAIT], 1);
  EXPECT_EQ((*record)[REC_SETTING_10], 3);
  EXPECT_EQ((*record)[REC_SETTING_12], 0x10);
  EXPECT_EQ((*record)[133], 255);
  // --set comes last, so it has the final word over --pulse.
  EXPECT_EQ((*record)[REC_PULSE_DIAL], 0);
  // Everything not chosen keeps the default image.
  EXPECT_EQ((*record)[REC_RECEIVE_SETTING], 1);
  EXPECT_EQ((*record)[REC_GROUP_SLOTS], 'G');
}

TEST(ConfigFileTest, AShortIdentifierIsFilledWithBlanks) {
  RecordChoices choices;
  choices.station_id = "QX 1";
  std::string error;
  auto record = BuildRecord(choices, error);
  ASSERT_TRUE(record);
  std::array<uint8_t, 20> id{};
  StationIdFromRecord(*record, id);
  EXPECT_EQ(std::string(id.begin(), id.end()), "QX 1                ");
}

TEST(ConfigFileTest, OutOfBoundsChoicesAreRefused) {
  struct Case {
    std::optional<std::string> station_id;
    std::vector<std::string> sets;
    const char* says;
  };
  const Case kCases[] = {
      {"123456789012345678901", {}, "at most 20"},
      {std::nullopt, {"134=1"}, "outside the record"},
      {std::nullopt, {"0x86=1"}, "outside the record"},
      {std::nullopt, {"4=256"}, "0 to 255"},
      {std::nullopt, {"98=3", "7"}, "OFFSET=VALUE"},
      {std::nullopt, {"=3"}, "OFFSET=VALUE"},
      {std::nullopt, {"98=-1"}, "OFFSET=VALUE"},
      {std::nullopt, {"98=3x"}, "OFFSET=VALUE"},
  };
  for (const auto& c : kCases) {
    RecordChoices choices;
    choices.station_id = c.station_id;
    choices.sets = c.sets;
    std::string error;
    EXPECT_FALSE(BuildRecord(choices, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// --set's numbers: decimal, or hexadecimal after 0x; a leading zero is still
// decimal (010 is ten, never C's octal eight), and anything else is refused.
TEST(ConfigFileTest, SetReadsDecimalOrHexNeverOctal) {
  struct Case {
    const char* set;
    int offset;  // -1: refused
    int value;
  };
  const Case kCases[] = {
      {"010=0x55", 10, 0x55},   {"10=010", 10, 10},   {"0x0a=7", 10, 7},
      {"0X0A=0XfF", 10, 255},   {"0=0", 0, 0},         {"00098=00003", 98, 3},
      {"08=09", 8, 9},          {"0133=1", 133, 1},    {"0x=1", -1, 0},
      {"98=0x", -1, 0},         {"98=+3", -1, 0},      {"98= 3", -1, 0},
      {"98=0o3", -1, 0},        {"98=3.0", -1, 0},     {"98=0xg", -1, 0},
      {"4294967306=1", -1, 0},  {"98=4294967299", -1, 0},
  };
  for (const auto& c : kCases) {
    RecordChoices choices;
    choices.sets = {c.set};
    std::string error;
    auto record = BuildRecord(choices, error);
    if (c.offset < 0) {
      EXPECT_FALSE(record) << c.set;
      continue;
    }
    ASSERT_TRUE(record) << c.set << ": " << error;
    auto expected = DefaultImage;
    expected[c.offset] = static_cast<uint8_t>(c.value);
    EXPECT_EQ(*record, expected) << c.set;
  }
}

// Returns the line of show's text that begins with name.
std::string Row(const std::string& text, const std::string& name) {
  auto at = text.find("\n" + name);
  if (at == std::string::npos) return {};
  auto end = text.find('\n', at + 1);
  return text.substr(at + 1, end - at - 1);
}

TEST(ConfigFileTest, ShowReadsAFileAsEachProgramDoes) {
  // Ten bytes: faxcmd fills the rest from its image, demokit with zeros.
  std::vector<uint8_t> ten(10, 'Z');
  std::string text = ShowRecord(ten);
  EXPECT_NE(text.find("10 bytes, shorter"), std::string::npos);
  EXPECT_NE(Row(text, "station identifier").find("\"01234567890123ZZZZZZ\""), std::string::npos)
      << text;
  // Byte 106 is 1 in faxcmd's image, but byte 104 is 0: byte 6 gets 0x0f.
  EXPECT_NE(Row(text, "mailbox byte 6 before INIT").find("0x0f"), std::string::npos);

  auto full = DefaultImage;
  full[REC_USE_RECEIVE_SETTING] = 1;
  full[REC_RECEIVE_SETTING] = 5;
  full[REC_PULSE_DIAL] = 1;
  full[REC_SETTING_74] = 0x42;
  std::string shown = ShowRecord(std::vector<uint8_t>(full.begin(), full.end()));
  EXPECT_NE(Row(shown, "mailbox byte 6 before INIT").find("0x05"), std::string::npos) << shown;
  EXPECT_NE(Row(shown, "byte 110").find("(P, pulse)"), std::string::npos) << shown;
  // Read by both programs: the same value in both columns.
  std::string row = Row(shown, "byte 117");
  EXPECT_NE(row.find("0x42"), row.rfind("0x42")) << row;
  EXPECT_NE(ShowRecord({}).find("demokit refuses an empty file"), std::string::npos);
}

}  // namespace
}  // namespace qxfax::test
