// Start-up: finding the board, CONFIG.FAX over the built-in image, the
// settings bytes, and the runs that end before any exchange.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/codes.h"
#include "board/mailbox.h"
#include "faxcmd/faxcmd.h"
#include "tests/faxcmd/rig.h"

namespace qxfax::test {
namespace {

using namespace qxfax::board;

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(StartupTest, NoBoardTouchesNoMemoryAndSaysSo) {
  FakeMemory memory;  // nothing anywhere carries the signature
  MemoryFiles files;
  files.Put(CONFIG_NAME, {});
  FakeConsole console;
  FakeKeyboard keyboard;
  FakeIdle idle;
  faxcmd::Services services{memory, files, console, keyboard, idle};
  std::string tail = " 5551234 letter.txt\r";
  EXPECT_EQ(faxcmd::RunFaxcmd(services, {tail.data(), tail.size()}), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(console.output, "Fax board could not be located\r\n");
  EXPECT_FALSE(memory.AnyWrite());
}

TEST(StartupTest, AMissingConfigFileEndsTheRunBeforeTheBoardIsProgrammed) {
  Rig rig;
  rig.files = MemoryFiles{};
  rig.GoodReset();
  EXPECT_EQ(rig.Run(" 5551234 letter.txt\r"), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(rig.console.output, "Can not open Config file.\r\n");
  EXPECT_TRUE(rig.board.PostedCodes().empty());
  EXPECT_EQ(rig.memory.CommandWrites(), 0u);
}

TEST(StartupTest, AFailedConfigReadClosesTheFileAndEnds) {
  Rig rig;
  rig.files.good_reads = 0;
  rig.GoodReset();
  EXPECT_EQ(rig.Run(" 5551234 letter.txt\r"), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(rig.console.output, "Read error\r\n");
  EXPECT_EQ(rig.files.OpenCount(), 0u);
  EXPECT_EQ(rig.memory.CommandWrites(), 0u);
}

// What the board finds in the window when it takes INIT, and the station
// identifier as it shows in the header line of a transmission.
struct ConfigCase {
  const char* name;
  std::vector<uint8_t> file;
  uint8_t byte6, byte10, byte12, byte74, byte83;
  std::string station_id;
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> Record(std::size_t size, std::initializer_list<std::pair<int, uint8_t>> bytes) {
  std::vector<uint8_t> record(size, 0);
  for (auto [at, value] : bytes) record[static_cast<std::size_t>(at)] = value;
  return record;
}

std::vector<uint8_t> LettersAtoT() {
  std::vector<uint8_t> record(130, 0);
  for (int i = 0; i < 20; ++i) record[static_cast<std::size_t>(4 + i)] = static_cast<uint8_t>('A' + i);
  return record;
}

std::vector<uint8_t> TenBytes() { return {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}; }

std::vector<uint8_t> TwoHundredBytes() {
  std::vector<uint8_t> record = Record(200, {{98, 0x11}, {99, 0x22}, {113, 0x33}, {117, 0x44}});
  std::fill(record.begin() + 130, record.end(), 0xEE);
  std::fill(record.begin() + 4, record.begin() + 24, 'x');
  return record;
}

class ConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigTest, ProgramsTheBoardFromTheFileOverTheImage) {
  const ConfigCase& c = GetParam();
  Rig rig;
  rig.files.Put(CONFIG_NAME, c.file);
  rig.files.Put("empty.doc", {});
  rig.GoodReset()
      .Answer(XMIT_INIT, BOARD_ACK)
      .Answer(PC_ACK, LOAD_DATA)
      .Answer(EOT, BOARD_ACK);
  rig.Run(" 5551234 empty.doc\r");

  ASSERT_TRUE(rig.board.Finished()) << rig.console.output;
  const Taken& init = rig.board.TakenCodes()[0];
  EXPECT_EQ(init.Byte(RECEIVE_SETTING), c.byte6);
  EXPECT_EQ(init.Byte(AFTER_FONT), 0);
  EXPECT_EQ(init.Byte(SETTING_10), c.byte10);
  EXPECT_EQ(init.Byte(SETTING_12), c.byte12);
  EXPECT_EQ(init.Byte(SETTING_74), c.byte74);
  EXPECT_EQ(init.Byte(SETTING_80), 3);
  EXPECT_EQ(init.Byte(SETTING_83), c.byte83);

  const Taken& header = rig.board.TakenCodes()[2];
  EXPECT_EQ(Text(header.TextArea()),
            std::string(32, ' ') + c.station_id + std::string(9, ' '));
  // Never more than the 130 bytes of our buffer is asked of the file.
  ASSERT_FALSE(rig.files.read_sizes.empty());
  EXPECT_EQ(rig.files.read_sizes[0], 130u);
  EXPECT_EQ(rig.console.output.substr(rig.console.output.size() - 13), "Transmit Ok\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigTest,
    ::testing::Values(
        ConfigCase{"empty", {}, 0x0F, 0, 0, 0, 0, "01234567890123456789"},
        // Bytes 4-9 come from the file: the identifier's last six characters.
        ConfigCase{"ten_bytes", TenBytes(), 0x0F, 0, 0, 0, 0, "01234567890123jihgfe"},
        ConfigCase{"letters", LettersAtoT(), 0x0F, 0, 0, 0, 0, "TSRQPONMLKJIHGFEDCBA"},
        ConfigCase{"byte_104_set", Record(130, {{104, 1}, {106, 5}}), 5, 0, 0, 0, 0,
                   std::string(20, '\0')},
        ConfigCase{"byte_104_clear", Record(130, {{104, 0}, {106, 5}}), 0x0F, 0, 0, 0, 0,
                   std::string(20, '\0')},
        ConfigCase{"two_hundred_bytes", TwoHundredBytes(), 0x0F, 0x11, 0x33, 0x44, 0x22,
                   "xxxxxxxxxxxxxxxxxxxx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupTest, WritesTheSettingsBytesInOrderBeforeInit) {
  Rig rig;
  rig.GoodReset();
  rig.Run(" \r");
  std::vector<uint16_t> written;
  for (const Event& e : rig.memory.Transcript()) {
    if (e.access == Access::WRITE_BYTE && e.offset == COMMAND) break;
    if (e.access == Access::WRITE_BYTE || e.access == Access::WRITE_WORD ||
        e.access == Access::COPY_IN) {
      written.push_back(e.offset);
    }
  }
  EXPECT_EQ(written, (std::vector<uint16_t>{6, 9, 10, 74, 80, 83, 12}));
}

// Tails that name nothing to do: the board is still found, programmed and
// reset, and the run ends with the usage text and no exchange.
TEST(StartupTest, AUselessCommandLineResetsTheBoardAndShowsTheUsage) {
  const std::string kTails[] = {
      "",
      " \r",
      " 5551234\r",
      " " + std::string(41, '5') + " letter.txt\r",
      " 5551234 " + std::string(80, 'f') + "\r",
      " r" + std::string(126, 'x') + "\r",
  };
  for (const std::string& tail : kTails) {
    Rig rig;
    rig.files.Put("letter.txt", {1, 2, 3});
    rig.GoodReset();
    EXPECT_EQ(rig.Run(tail), faxcmd::FAXCMD_EXIT_STATUS);
    std::string out = rig.console.output;
    ASSERT_GE(out.size(), ResetTrace().size()) << tail;
    EXPECT_EQ(out.substr(0, ResetTrace().size()), ResetTrace()) << tail;
    std::string usage = out.substr(ResetTrace().size());
    EXPECT_EQ(usage.rfind("Usage: faxcmd", 0), 0u) << tail;
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '$'), 0);
    EXPECT_EQ(rig.board.PostedCodes(), std::vector<uint8_t>{INIT}) << tail;
    EXPECT_TRUE(rig.board.Unexpected().empty()) << tail;
    EXPECT_EQ(rig.files.read_sizes.size(), 1u) << tail;  // CONFIG.FAX only
  }
}

}  // namespace
}  // namespace qxfax::test
