#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/mailbox.h"
#include "tests/demokit/demo_fixture.h"

namespace qxfax {
namespace {

using test::Demo;

constexpr std::size_t BLOCK = board::DATA_BUFFER_LENGTH;
const std::string kData = "Received LOAD_DATA from board | Get data & set PC_ACK";
const std::string kInit = "Recieved RECV_INIT...  Create file & issue PC_ACK";
const std::string kAckIdle = "Recieved BOARD_ACK | Set board to IDLE";

// A log line as "left | right", or the whole line for a full-line entry.
std::string Log(const test::ScreenGrid& s, int row) {
  if (s.Char(row, 41) != ' ') {
    std::string line = s.Text(row, 2, 77);
    return line.erase(line.find_last_not_of(' ') + 1);
  }
  std::string left = s.Text(row, 2, 40);
  std::string right = s.Text(row, 42, 37);
  left.erase(left.find_last_not_of(' ') + 1);
  right.erase(right.find_last_not_of(' ') + 1);
  return right.empty() ? left : left + " | " + right;
}

// The board's side of a call: RECV_INIT once the program waits, then what
// the test adds, each answer to the program's PC_ACK.
test::ScriptedBoard& Call(Demo& d, int waits = 3) {
  test::ScriptedBoard& b = d.Board();
  b.Then({board::IDLE, board::RECV_INIT, {}, waits});
  return b;
}

// A block of length bytes handed over with code, the rest of the buffer
// filled with stray bytes that must not reach the file.
test::Step Block(uint8_t code, std::vector<uint8_t> data, std::optional<uint16_t> length = {}) {
  uint16_t told = length ? *length : static_cast<uint16_t>(data.size());
  return {board::PC_ACK, code, [data, told](board::Mailbox& m) {
            std::vector<uint8_t> buffer(BLOCK, 0xA5);
            std::copy(data.begin(), data.end(), buffer.begin());
            m.CopyIn(board::DATA_BUFFER, buffer);
            m.WriteWord(board::BLOCK_LENGTH, told);
          }};
}

// The program's IDLE after BOARD_ACK ends the reception; nobody reads it back.
void End(test::ScriptedBoard& b) { b.Answer(board::PC_ACK, board::BOARD_ACK); }

TEST(Reception, StoresTheDataOfEachBlockAndLogsEveryStep) {
  // Two blocks make a file of 2460 bytes; three put the last line on row 10.
  for (const std::vector<std::size_t>& sizes :
       {std::vector<std::size_t>{BLOCK, 500}, std::vector<std::size_t>{BLOCK, BLOCK, 7}}) {
    Demo d;
    test::ScriptedBoard& b = Call(d);
    std::vector<uint8_t> expected;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      std::vector<uint8_t> block = test::Pattern(sizes[i], static_cast<uint8_t>(i + 1));
      expected.insert(expected.end(), block.begin(), block.end());
      b.Then(Block(board::LOAD_DATA, block));
    }
    b.Then(Block(board::EOT, {}));
    End(b);
    d.Choose(2);
    EXPECT_EQ(d.Run(), 0);

    EXPECT_EQ(d.files.files["recvfax.1"], expected) << sizes.size();
    EXPECT_EQ(d.files.OpenCount(), 0u);
    EXPECT_TRUE(d.board->Finished());
    EXPECT_TRUE(d.board->Unexpected().empty());
    // PC_ACK for RECV_INIT, each block and EOT; IDLE for BOARD_ACK.
    std::vector<uint8_t> posted{board::IDLE};
    posted.insert(posted.end(), sizes.size() + 2, board::PC_ACK);
    EXPECT_EQ(d.Posted(), posted) << sizes.size();
    EXPECT_EQ(d.board->TakenCodes().at(1).Byte(board::RECEIVE_SETTING), 1);
    const test::ScreenGrid& s = d.Final();
    std::vector<std::string> log{"Waiting for RECV_INIT...", kInit};
    log.insert(log.end(), sizes.size() + 1, kData);
    log.push_back(kAckIdle);
    log.push_back("");
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(Log(s, 4 + static_cast<int>(i)), log[i]) << "row " << 4 + i;
    }
    EXPECT_EQ(d.Byte(board::COMMAND), board::IDLE);
    EXPECT_EQ(d.Byte(board::SETTING_81), 0x30);
  }
}

TEST(Reception, BlockLengthsDecideWhatReachesTheFile) {
  struct Case {
    const char* name;
    uint8_t code;          // the answer that brings the block
    uint16_t length;       // what BLOCK_LENGTH says
    std::size_t stored;    // bytes of the block that reach the file
  };
  const Case kCases[] = {
      {"empty_load_data", board::LOAD_DATA, 0, 0},
      {"short_load_data", board::LOAD_DATA, 17, 17},
      // Never more than the buffer holds, whatever the board claims.
      {"overlong_load_data", board::LOAD_DATA, 3000, BLOCK},
      // The last block may travel with EOT; it is kept.
      {"block_with_eot", board::EOT, 300, 300},
  };
  for (const Case& c : kCases) {
    Demo d;
    std::vector<uint8_t> data = test::Pattern(BLOCK, 7);
    std::vector<uint8_t> lead = test::Pattern(40, 3);
    test::ScriptedBoard& b = Call(d);
    b.Then(Block(board::LOAD_DATA, lead)).Then(Block(c.code, data, c.length));
    if (c.code != board::EOT) b.Then(Block(board::EOT, {}));
    End(b);
    d.Choose(2);
    d.Run();
    std::vector<uint8_t> expected = lead;
    expected.insert(expected.end(), data.begin(), data.begin() + static_cast<long>(c.stored));
    EXPECT_EQ(d.files.files["recvfax.1"], expected) << c.name;
    EXPECT_TRUE(d.board->Finished()) << c.name;
    // Every block is logged and acknowledged, the empty one too.
    const test::ScreenGrid& s = d.Final();
    EXPECT_EQ(Log(s, 7), kData) << c.name;
  }
}

TEST(Reception, AnOldFileIsKeptUntilTheCallComes) {
  Demo d;
  std::vector<uint8_t> old = test::Pattern(77, 5);
  d.files.files["recvfax.1"] = old;
  std::vector<uint8_t> at_call;
  test::ScriptedBoard& b = d.Board();
  b.Then({board::IDLE, board::RECV_INIT,
          [&](board::Mailbox&) { at_call = d.files.files["recvfax.1"]; }, 50});
  b.Then(Block(board::LOAD_DATA, {1, 2, 3})).Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  d.Run();
  EXPECT_EQ(at_call, old);
  EXPECT_EQ(d.files.files["recvfax.1"], (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Reception, NineBlocksScrollTheStatusLineAway) {
  Demo d;
  test::ScriptedBoard& b = Call(d);
  for (int i = 0; i < 9; ++i) b.Then(Block(board::LOAD_DATA, test::Pattern(BLOCK, 1)));
  b.Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  d.Run();
  // Twelve log lines: the one on row 16 scrolled the pane by one.
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(Log(s, 4), kInit);
  for (int row = 5; row <= 14; ++row) EXPECT_EQ(Log(s, row), kData) << row;
  EXPECT_EQ(Log(s, 15), kAckIdle);
  EXPECT_EQ(Log(s, 16), "");
  EXPECT_EQ(d.files.files["recvfax.1"].size(), 9 * BLOCK);
}

TEST(Reception, AStandingPcAckCausesNothingHoweverOftenItIsRead) {
  Demo d;
  test::ScriptedBoard& b = Call(d);
  test::Step slow = Block(board::LOAD_DATA, {9, 9});
  slow.reads_before = 500;
  b.Then(slow);
  test::Step slow_end = Block(board::EOT, {});
  slow_end.reads_before = 500;
  b.Then(slow_end);
  End(b);
  d.Choose(2);
  d.Run();
  EXPECT_EQ(d.Posted().size(), 4u);
  EXPECT_TRUE(d.board->Finished());
  EXPECT_EQ(Log(d.Final(), 8), kAckIdle);
  EXPECT_EQ(Log(d.Final(), 9), "");
}

TEST(Reception, EachStretchGoesIntoAFileOfItsOwn) {
  Demo d;
  std::vector<uint8_t> one = test::Pattern(BLOCK + 10, 1);
  std::vector<uint8_t> two = test::Pattern(30, 2);
  test::ScriptedBoard& b = Call(d);
  b.Then(Block(board::LOAD_DATA, {one.begin(), one.begin() + BLOCK}));
  b.Then(Block(board::EOP, {one.begin() + BLOCK, one.end()}));
  b.Then(Block(board::LOAD_DATA, two)).Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  d.Run();
  EXPECT_EQ(d.files.files["recvfax.1"], one);
  EXPECT_EQ(d.files.files["recvfax.2"], two);
  EXPECT_EQ(d.files.created, (std::vector<std::string>{"recvfax.1", "recvfax.2"}));
  EXPECT_EQ(d.files.OpenCount(), 0u);
  EXPECT_TRUE(d.board->Finished());
}

TEST(Reception, ASecondRecvInitStartsTheFileAfresh) {
  Demo d;
  test::ScriptedBoard& b = Call(d);
  b.Then(Block(board::LOAD_DATA, {1, 1, 1}));
  b.Answer(board::PC_ACK, board::RECV_INIT);
  b.Then(Block(board::LOAD_DATA, {2, 2})).Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  d.Run();
  EXPECT_EQ(d.files.files["recvfax.1"], (std::vector<uint8_t>{2, 2}));
  EXPECT_EQ(d.files.OpenCount(), 0u);
}

TEST(Reception, ABlockBeforeAnyRecvInitIsKept) {
  Demo d;
  test::ScriptedBoard& b = d.Board();
  b.Then({board::IDLE, board::LOAD_DATA, [](board::Mailbox& m) {
            std::vector<uint8_t> data{4, 5, 6};
            m.CopyIn(board::DATA_BUFFER, data);
            m.WriteWord(board::BLOCK_LENGTH, 3);
          }});
  b.Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  d.Run();
  EXPECT_EQ(d.files.files["recvfax.1"], (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_TRUE(d.board->Finished());
}

TEST(Reception, AnErrorIsClearedAndTheReceptionEndsWhenTheBoardIsIdle) {
  Demo d;
  test::ScriptedBoard& b = Call(d);
  b.Then(Block(board::LOAD_DATA, {1, 2}));
  b.Answer(board::PC_ACK, board::ERROR);
  b.Answer(board::ERROR_CLEAR, board::IDLE);
  d.Choose(2);
  EXPECT_EQ(d.Run(), 0);
  EXPECT_TRUE(d.board->Finished());
  EXPECT_EQ(d.Posted().back(), board::ERROR_CLEAR);
  EXPECT_EQ(d.files.files["recvfax.1"], (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(d.files.OpenCount(), 0u);
  EXPECT_EQ(d.Final().Text(18, 2, 7), "FAX ID:");
}

TEST(Reception, AFileThatCannotBeMadeOrWrittenEndsTheReceptionWithOneLine) {
  struct Case {
    const char* name;
    bool refuse_create;
    int32_t write_room;
    int row;
    std::string line;
  };
  const Case kCases[] = {
      {"create_fails", true, INT32_MAX, 5, "Could not create recvfax.1: reception ended"},
      {"disk_full", false, 100, 6, "Could not write recvfax.1: reception ended"},
  };
  for (const Case& c : kCases) {
    Demo d;
    if (c.refuse_create) d.files.refuse_create.insert("recvfax.1");
    d.files.disk_room = static_cast<std::size_t>(c.write_room);
    test::ScriptedBoard& b = Call(d);
    b.Then(Block(board::LOAD_DATA, test::Pattern(BLOCK, 1))).Then(Block(board::EOT, {}));
    End(b);  // reached only by a reception that missed its failure
    d.Choose(2);
    EXPECT_EQ(d.Run(), 0) << c.name;
    const test::ScreenGrid& s = d.Final();
    int row = c.row;
    EXPECT_EQ(s.Text(row, 2, static_cast<int>(c.line.size())), c.line) << c.name;
    EXPECT_EQ(Log(s, row + 1), "") << c.name;
    // The board is told to rest, and the common end follows.
    EXPECT_EQ(d.Byte(board::COMMAND), board::IDLE) << c.name;
    EXPECT_EQ(s.Text(18, 2, 7), "FAX ID:") << c.name;
    EXPECT_EQ(d.files.OpenCount(), 0u) << c.name;
  }
}

// Some disks tell only at the close that the data did not all get stored.
// By EOT the board has handed over the whole call and waits for PC_ACK to
// end it: it gets that PC_ACK, the loss is said, and the call ends as ever.
TEST(Reception, AFileLostAtTheCloseAfterEotIsSaidAndTheCallStillEnds) {
  Demo d;
  d.files.refuse_close.insert("recvfax.1");
  test::ScriptedBoard& b = Call(d);
  b.Then(Block(board::LOAD_DATA, test::Pattern(BLOCK, 1))).Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  EXPECT_EQ(d.Run(), 0);

  EXPECT_TRUE(d.board->Finished());
  EXPECT_TRUE(d.board->Unexpected().empty());
  // PC_ACK for RECV_INIT, the block and EOT; IDLE, left standing, only
  // once BOARD_ACK came.
  EXPECT_EQ(d.Posted(), (std::vector<uint8_t>{board::IDLE, board::PC_ACK, board::PC_ACK, board::PC_ACK}));
  EXPECT_EQ(d.Byte(board::COMMAND), board::IDLE);
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(Log(s, 7), kData);
  EXPECT_EQ(Log(s, 8), "Could not write recvfax.1: reception ended");
  EXPECT_EQ(Log(s, 9), kAckIdle);
  EXPECT_EQ(s.Text(18, 2, 7), "FAX ID:");
  EXPECT_EQ(d.files.OpenCount(), 0u);
}

TEST(Reception, EscEndsAWaitForACallThatNeverComes) {
  Demo d;
  d.Board().Silent(board::IDLE);
  d.Choose(2);
  d.keyboard.keys.PressChar('a', 10);
  d.keyboard.keys.PressExtended(platform::SCAN_DOWN, 20);
  d.keyboard.keys.PressChar(platform::KEY_ESC, 30);
  EXPECT_EQ(d.Run(), 0);
  EXPECT_EQ(d.keyboard.keys.Left(), 0u);
  EXPECT_TRUE(d.files.created.empty());
  EXPECT_EQ(d.Byte(board::COMMAND), board::IDLE);
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(Log(s, 4), "Waiting for RECV_INIT...");
  EXPECT_EQ(Log(s, 5), "");
  EXPECT_EQ(d.Byte(board::SETTING_81), 0x30);
}

TEST(Reception, TheKeyboardIsNotLookedAtWhileTheBoardKeepsAnswering) {
  Demo d;
  test::ScriptedBoard& b = Call(d, 0);
  for (int i = 0; i < 4; ++i) b.Then(Block(board::LOAD_DATA, {1}));
  b.Then(Block(board::EOT, {}));
  End(b);
  d.Choose(2);
  d.Run();
  // Every step had a code to answer, so no step waited on the keyboard.
  EXPECT_EQ(d.keyboard.keys.Checks(), 0u);
  EXPECT_TRUE(d.board->Finished());
}

}  // namespace
}  // namespace qxfax
