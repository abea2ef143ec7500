#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/mailbox.h"
#include "tests/demokit/demo_fixture.h"

namespace qxfax {
namespace {

using test::Demo;

constexpr uint64_t ONE_SECOND_READS = 19;  // a 1-second Delay on a clock moving 1 tick a read

TEST(MainFlow, WithoutArgumentOnlyTheUsageIsWritten) {
  Demo d;
  d.screen.Fill('x', 0x1F);
  d.Board();
  EXPECT_EQ(d.Run(nullptr), 0);
  EXPECT_EQ(d.console.output,
            "\r\nNo Telephone number was specified on the command line\r\n"
            "Usage: DEMOKIT telephone #\r\n\r\n");
  EXPECT_EQ(d.screen.Row(0), std::string(80, 'x'));
  EXPECT_TRUE(d.memory.ReadAddresses().empty());
  EXPECT_EQ(d.keyboard.tick_reads_at_char.size(), 0u);
}

TEST(MainFlow, ConfigurationProblemsEndTheRunBeforeTheScreen) {
  struct Case {
    const char* name;
    bool present;
    std::size_t length;
    bool read_fails;
    const char* message;
  };
  const Case kCases[] = {
      {"missing", false, 0, false, "\r\nCould not locate CONFIG.FAX\r\n"},
      {"empty", true, 0, false, "\r\nError reading CONFIG.FAX\r\n"},
      {"read_fails", true, 134, true, "\r\nError reading CONFIG.FAX\r\n"},
  };
  for (const Case& c : kCases) {
    Demo d;
    d.screen.Fill('x', 0x1F);
    d.Board();
    if (c.present) d.files.files["config.fax"].assign(c.length, 1);
    else d.files.files.erase("config.fax");
    if (c.read_fails) d.files.refuse_read.insert("config.fax");
    EXPECT_EQ(d.Run(), 0) << c.name;
    EXPECT_EQ(d.console.output, c.message) << c.name;
    EXPECT_EQ(d.screen.Row(0), std::string(80, 'x')) << c.name;
    EXPECT_TRUE(d.memory.ReadAddresses().empty()) << c.name;
    EXPECT_EQ(d.files.OpenCount(), 0u) << c.name;
  }
}

TEST(MainFlow, LaysOutTheFramedScreen) {
  Demo d;
  d.Board();
  d.Keys({' ', platform::KEY_ESC});
  d.Run();
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(s.Char(0, 0), 213);
  EXPECT_EQ(s.Char(23, 79), 190);
  for (int row : {3, 17, 21}) {
    EXPECT_EQ(s.Char(row, 0), 195) << row;
    EXPECT_EQ(s.Text(row, 1, 78), std::string(78, '\xC4')) << row;
    EXPECT_EQ(s.Char(row, 79), 180) << row;
    EXPECT_EQ(s.Attr(row, 40), 14) << row;
  }
  EXPECT_EQ(s.Text(1, 25, 27), "QX Fax Programmer's Toolkit");
  EXPECT_EQ(s.Attr(1, 25), 15);
  EXPECT_EQ(s.Text(2, 32, 12), "Version 1.2A");
  EXPECT_EQ(s.Attr(2, 43), 15);
  EXPECT_EQ(s.Row(24), "");
  // Console text after the layout is on the screen, none on standard output.
  EXPECT_EQ(d.console.output, "");
}

TEST(MainFlow, NamesTheSegmentOfTheBoardItFound) {
  struct Case {
    uint16_t segment;
    const char* digits;
  };
  for (const Case& c : {Case{0x8000, "8000"}, Case{0xD000, "d000"}, Case{0xEF80, "ef80"}}) {
    Demo d;
    d.Board(true, c.segment);
    d.Keys({' ', platform::KEY_ESC});
    d.Run();
    // The menu blanks rows 5-10, so the messages are read at the prompt.
    const test::ScreenGrid& s = d.keyboard.screen_at_char.at(0);
    EXPECT_EQ(s.Text(5, 6, 50), "Configuration file loaded.  Searching for board...");
    EXPECT_EQ(s.Row(7), std::string("\xB3     Fax board found at segment ") + c.digits +
                            std::string(42, ' ') + "\xB3");
    EXPECT_EQ(s.Text(22, 28, 25), "Press Any Key To Continue");
    EXPECT_EQ(d.memory.At(c.segment, board::SETTING_81), 0x30) << c.digits;
  }
}

TEST(MainFlow, ResetWaitsASecondAfterEachPollAndFivePollsThatStillFindInit) {
  struct Case {
    const char* name;
    std::vector<uint8_t> shown;  // COMMAND at each poll; the last one stays
    uint64_t polls;
  };
  constexpr uint8_t kStray = 0x42;  // no answer to INIT
  const std::vector<uint8_t> kStrayWhile(7, kStray);
  std::vector<uint8_t> stray_then_good = kStrayWhile;
  stray_then_good.push_back(board::GOOD_INIT);
  std::vector<uint8_t> init_stray_init = {board::INIT, board::INIT, board::INIT};
  init_stray_init.insert(init_stray_init.end(), 10, kStray);
  init_stray_init.push_back(board::INIT);
  const Case kCases[] = {
      {"good_init_at_first_poll", {board::GOOD_INIT}, 1},
      {"silent_board", {board::INIT}, 5},
      // Another code for a while does not use up the five: the GOOD_INIT
      // behind it is still answered with IDLE.
      {"stray_code_then_good_init", stray_then_good, 8},
      {"stray_code_between_inits", init_stray_init, 15},
      // A board that keeps such a code still ends the wait, after 30 polls.
      {"stray_code_for_ever", {kStray}, 30},
  };
  for (const Case& c : kCases) {
    Demo d;
    d.Board(false);
    // The board shows one code at each poll of the reset wait, while the
    // program has posted nothing after ERROR_CLEAR and INIT.
    std::size_t polls = 0;
    d.memory.on_command_read = [&] {
      if (d.memory.CommandWrites() != 2) return;
      d.memory.At(test::BOARD_SEGMENT, board::COMMAND) = c.shown[std::min(polls++, c.shown.size() - 1)];
    };
    d.Keys({' ', platform::KEY_ESC});
    EXPECT_EQ(d.Run(), 0);
    ASSERT_FALSE(d.keyboard.tick_reads_at_char.empty()) << c.name;
    EXPECT_EQ(d.keyboard.tick_reads_at_char[0], c.polls * ONE_SECOND_READS) << c.name;
    // ERROR_CLEAR and INIT follow each other directly; IDLE only after GOOD_INIT.
    std::vector<uint16_t> writes;
    for (const test::Event& e : d.memory.Transcript()) {
      if (e.access == test::Access::WRITE_BYTE && e.offset == board::COMMAND) writes.push_back(e.value);
    }
    std::vector<uint16_t> expected{board::ERROR_CLEAR, board::INIT};
    if (c.shown.back() == board::GOOD_INIT) expected.push_back(board::IDLE);
    EXPECT_EQ(writes, expected) << c.name;
    const auto& t = d.memory.Transcript();
    auto clear = std::find_if(t.begin(), t.end(), [](const test::Event& e) {
      return e.access == test::Access::WRITE_BYTE && e.value == board::ERROR_CLEAR;
    });
    ASSERT_NE(clear, t.end());
    EXPECT_EQ((clear + 1)->value, board::INIT) << c.name;
  }
}

TEST(MainFlow, ABoardFaultEndsTheRunWithTheMessageOnRowEight) {
  for (uint8_t fault : {board::BAD_RAM, board::BAD_ROM, board::BOARD_FAULT}) {
    Demo d;
    d.Board(false).Answer(board::INIT, fault);
    d.Keys({' ', platform::KEY_ESC});
    EXPECT_EQ(d.Run(), 0);
    EXPECT_EQ(d.screen.Text(8, 0, 15), "Fax Board Error") << int(fault);
    EXPECT_EQ(d.screen.Char(8, 79), 179);
    EXPECT_EQ(d.screen.Char(0, 0), 213);
    EXPECT_EQ(d.screen.Text(1, 25, 27), "QX Fax Programmer's Toolkit");
    EXPECT_EQ(d.screen.CursorRow(), 9);
    EXPECT_EQ(d.screen.CursorColumn(), 0);
    EXPECT_EQ(d.keyboard.keys.Left(), 2u);
    EXPECT_EQ(d.console.output, "");
  }
}

TEST(MainFlow, TheDownArrowAtThePromptAlsoMovesTheMenu) {
  Demo d;
  d.Board();
  d.Keys({platform::SCAN_DOWN << 8, platform::KEY_ENTER});
  d.Run();
  // The menu took the arrow's scan code and Enter chose the transmission,
  // which finds no testfax.doc.
  EXPECT_EQ(d.Final().Text(4, 2, 26), "Setting up for transmit...");
  EXPECT_EQ(d.keyboard.keys.Left(), 0u);
}

TEST(MainFlow, EscAtTheMenuShowsTheIdentifierHoldsThreeSecondsAndClears) {
  struct Case {
    std::string id;        // the first bytes of TEXT_AREA
    std::string shown;
  };
  const Case kCases[] = {
      {"REMOTE STATION 12345", "REMOTE STATION 12345"},
      {"REMOTE STATION 12345XYZ", "REMOTE STATION 12345"},
      {std::string("ABC\0DEF", 7), "ABC"},
      {std::string("\0BCDEF", 6), ""},
      // Bytes from the board are glyphs on the screen, never commands to it.
      {"\x1b[2J\r\n\a0123456789abc", "\x1b[2J\r\n\a0123456789abc"},
  };
  for (const Case& c : kCases) {
    Demo d;
    d.Board();
    for (std::size_t i = 0; i < 30; ++i) {
      d.memory.At(test::BOARD_SEGMENT, static_cast<uint16_t>(board::TEXT_AREA + i)) =
          i < c.id.size() ? static_cast<uint8_t>(c.id[i]) : 'Q';
    }
    d.Keys({' ', platform::KEY_ESC});
    uint64_t reads_before_end = 0;
    EXPECT_EQ(d.Run(), 0);
    reads_before_end = d.keyboard.tick_reads_at_char.back();
    const test::ScreenGrid& s = d.Final();
    EXPECT_EQ(s.Text(18, 2, 7), "FAX ID:");
    EXPECT_EQ(s.Text(18, 10, static_cast<int>(c.shown.size()) + 1), c.shown + " ");
    // The menu stays as it was when Esc was pressed.
    EXPECT_EQ(s.Text(5, 6, 24), " Download High Res Font ");
    EXPECT_EQ(s.Attr(5, 6), 7);
    EXPECT_EQ(d.Byte(board::SETTING_81), 0x30);
    // Three seconds (54 ticks, 55 readings) and then a blank screen with the
    // cursor at the top.
    EXPECT_EQ(d.ticks.reads - reads_before_end, 55u);
    EXPECT_TRUE(d.screen.IsBlank(0, 0, 24, 79));
    EXPECT_EQ(d.screen.CursorRow(), 0);
    EXPECT_EQ(d.screen.CursorColumn(), 0);
  }
}

TEST(MainFlow, WithoutABoardNothingTouchesBoardMemory) {
  for (int entry : {0, 1, 2}) {
    Demo d;
    d.files.files["faxfont.1"] = test::Pattern(10, 1);
    d.files.files["testfax.doc"] = test::Pattern(10, 2);
    d.Choose(entry);
    EXPECT_EQ(d.Run(), 0);
    EXPECT_FALSE(d.memory.AnyWrite()) << entry;
    // Only the signature scan read anything: offsets 0-4 of each candidate.
    for (uint32_t address : d.memory.ReadAddresses()) EXPECT_LT(address % 0x800, 5u);
    const test::ScreenGrid& s = d.Final();
    EXPECT_EQ(s.Row(7), std::string(1, '\xB3') + std::string(78, ' ') + "\xB3");
    EXPECT_EQ(s.Text(4, 2, 33), "No fax board found: nothing to do") << entry;
    EXPECT_EQ(s.Text(18, 0, 12), "\xB3 FAX ID:   ") << entry;
    EXPECT_EQ(d.files.created.size(), 0u);
  }
}

TEST(MainFlow, ConfigurationOfAnyLengthFeedsTheTransmitSettings) {
  struct Case {
    std::size_t length;
    uint8_t byte98, byte99, byte117;  // as the transmission must see them
  };
  for (const Case& c : {Case{50, 0, 0, 0}, Case{134, 0x22, 0x33, 0x44}, Case{200, 0x22, 0x33, 0x44}}) {
    Demo d;
    // Bytes the record takes from the file are 0x5A; past a short file it is 0.
    std::vector<uint8_t> config(c.length, 0x5A);
    if (c.length > 117) {
      config[98] = 0x22;
      config[99] = 0x33;
      config[117] = 0x44;
    }
    d.files.files["config.fax"] = config;
    d.files.files["testfax.doc"] = {};
    d.Board()
        .Answer(board::XMIT_INIT, board::ERROR)
        .Answer(board::ERROR_CLEAR, board::IDLE);
    d.Choose(1);
    d.Run();
    ASSERT_FALSE(d.board->TakenCodes().size() < 2) << c.length;
    const test::Taken& dial = d.board->TakenCodes()[1];
    ASSERT_EQ(dial.code, board::XMIT_INIT);
    EXPECT_EQ(dial.Byte(board::SETTING_10), c.byte98) << c.length;
    EXPECT_EQ(dial.Byte(board::SETTING_83), c.byte99) << c.length;
    EXPECT_EQ(dial.Byte(board::SETTING_74), c.byte117) << c.length;
  }
}

}  // namespace
}  // namespace qxfax
