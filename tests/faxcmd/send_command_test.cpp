// The traced command exchange: trace lines byte for byte, the poll limit,
// and the answer taken from a fresh read.
#include "faxcmd/send_command.h"

#include <gtest/gtest.h>

#include "board/codes.h"
#include "tests/faxcmd/rig.h"

namespace qxfax::test {
namespace {

using namespace qxfax::board;

struct ResetCase {
  const char* name;
  std::optional<uint8_t> answer;
  std::string expected_output;
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class ResetTraceTest : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ResetTraceTest, PrintsTheTraceLineAndTheVerdict) {
  const ResetCase& c = GetParam();
  Rig rig;
  rig.board.Then({INIT, c.answer});
  EXPECT_EQ(rig.Run(" \r"), faxcmd::FAXCMD_EXIT_STATUS);
  // A failed reset ends the run before the command tail is looked at.
  if (c.answer != GOOD_INIT) {
    EXPECT_EQ(rig.console.output, c.expected_output);
  } else {
    EXPECT_EQ(rig.console.output.substr(0, c.expected_output.size()), c.expected_output);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResetTraceTest,
    ::testing::Values(
        // 41 bytes, then the IDLE that names itself in both halves.
        ResetCase{"good", GOOD_INIT,
                  "Command sent: init\t\tResponse: good init\r\n"
                  "Command sent: idle\t\tResponse: idle\r\n"},
        ResetCase{"bad_ram", BAD_RAM,
                  "Command sent: init\t\tResponse: bad ram\r\nFax Board returned error on init\r\n"},
        ResetCase{"bad_rom", BAD_ROM,
                  "Command sent: init\t\tResponse: bad rom\r\nFax Board returned error on init\r\n"},
        ResetCase{"board_fault", BOARD_FAULT,
                  "Command sent: init\t\tResponse: UNDEFINED\r\nFax Board returned error on init\r\n"},
        // Never answered: the low byte of the timeout reads as "init".
        ResetCase{"silent", std::nullopt,
                  "Command sent: init\t\tResponse: init\r\nFax Board returned error on init\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendCommandTest, AnUnansweredCommandPollsToTheLimitWithTheFirstHalfAlreadyShown) {
  Rig rig;
  rig.board.Silent(INIT);
  std::string shown_at_first_wait;
  rig.idle.on_count = [&] {
    if (rig.idle.counts == 1) shown_at_first_wait = rig.console.output;
  };
  rig.Run(" \r");
  EXPECT_EQ(shown_at_first_wait, "Command sent: init\t\tResponse: ");
  EXPECT_EQ(rig.idle.counts, faxcmd::POLL_LIMIT);
  // Each poll is one read of COMMAND, and the code is posted once only.
  std::size_t polls = 0;
  for (const Event& e : rig.memory.Transcript()) polls += e.access == Access::READ_BYTE && e.offset == COMMAND;
  EXPECT_EQ(polls, faxcmd::POLL_LIMIT);
  EXPECT_EQ(rig.memory.CommandWrites(), 1u);
}

// A board that is still writing its answer: the first changed read only says
// that the answer has begun, the value is taken from the next read.
TEST(SendCommandTest, TakesTheAnswerFromTheReadAfterTheChange) {
  Rig rig;
  int reads = 0;
  // In place of the scripted board, which would take the answer at once.
  rig.memory.on_command_read = [&] {
    ++reads;
    if (reads == 3) rig.memory.At(BOARD_SEGMENT, COMMAND) = BOARD_ACK;
    if (reads == 4) rig.memory.At(BOARD_SEGMENT, COMMAND) = LOAD_DATA;
  };
  faxcmd::Session session = rig.Session();

  EXPECT_EQ(faxcmd::SendCommand(session, faxcmd::WAIT_RESPONSE | XMIT_INIT), LOAD_DATA);
  EXPECT_EQ(rig.idle.counts, 2u);  // one idle count after each poll that saw no answer
  EXPECT_EQ(rig.console.output, Trace("xmit init", "load data"));
  // One post, then nothing but fresh reads of COMMAND: the window is the
  // board's until it answers.
  const std::vector<Event>& t = rig.memory.Transcript();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_TRUE(t[0].access == Access::WRITE_BYTE && t[0].offset == COMMAND && t[0].value == XMIT_INIT)
      << Describe(t[0]);
  for (std::size_t i = 1; i < t.size(); ++i) {
    EXPECT_TRUE(t[i].access == Access::READ_BYTE && t[i].offset == COMMAND) << Describe(t[i]);
  }
}

TEST(SendCommandTest, WithoutWaitingPostsTheLowByteAndReturnsTheWordUnread) {
  Rig rig;
  faxcmd::Session session = rig.Session();

  EXPECT_EQ(faxcmd::SendCommand(session, 0x7F05), 0x7F05);
  EXPECT_EQ(rig.memory.At(BOARD_SEGMENT, COMMAND), PC_ACK);
  EXPECT_EQ(rig.console.output, Trace("pc ack", "pc ack"));
  EXPECT_EQ(rig.idle.counts, 0u);
  EXPECT_TRUE(rig.board.PostedCodes().empty());  // nobody read COMMAND
  for (const Event& e : rig.memory.Transcript()) {
    EXPECT_NE(e.access, Access::READ_BYTE) << Describe(e);
  }
}

TEST(PrintCodeNameTest, NamesEveryCodeOrSaysUndefined) {
  struct Case {
    uint16_t code;
    const char* name;
  };
  const Case kCases[] = {
      {0x00, "idle"},      {0x01, "xmit init"}, {0x02, "board ack"}, {0x03, "load data"},
      {0x05, "pc ack"},    {0x06, "error"},     {0x08, "eop"},       {0x0F, "eot"},
      {0x10, "recv init"}, {0xF0, "good init"}, {0xF1, "bad ram"},   {0xF2, "bad rom"},
      {0xF7, "unload"},    {0xFF, "init"},
      // Codes the trace has no name for.
      {0x04, "UNDEFINED"}, {0x31, "UNDEFINED"}, {0xF3, "UNDEFINED"}, {0x07, "UNDEFINED"},
      {0x09, "UNDEFINED"}, {0xFE, "UNDEFINED"}, {0x11, "UNDEFINED"},
  };
  for (const Case& c : kCases) {
    FakeConsole console;
    faxcmd::PrintCodeName(console, c.code, StatusNames);
    EXPECT_EQ(console.output, c.name) << "code 0x" << std::hex << c.code;
  }
}

}  // namespace
}  // namespace qxfax::test
