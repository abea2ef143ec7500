// The order of the program's window accesses: everything the board is to
// take up is in place before the code that hands it over, and nothing is
// touched between a post and the board's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "tests/faxcmd/rig.h"
#include "tests/support/window_order.h"

namespace qxfax::test {
namespace {

using namespace qxfax::board;

bool IsPost(const Event& e) { return e.access == Access::WRITE_BYTE && e.offset == COMMAND; }
bool IsCommandRead(const Event& e) { return e.access == Access::READ_BYTE && e.offset == COMMAND; }

// The accesses that lead up to each post, the post itself excluded.
struct Lead {
  uint8_t code;
  std::vector<Event> before;
};

std::vector<Lead> Leads(const std::vector<Event>& transcript) {
  std::vector<Lead> leads;
  std::vector<Event> pending;
  for (const Event& e : transcript) {
    if (IsPost(e)) {
      leads.push_back({static_cast<uint8_t>(e.value), pending});
      pending.clear();
    } else {
      pending.push_back(e);
    }
  }
  return leads;
}

// After a waited post the program reads COMMAND and nothing else until the
// board's answer shows there: one read that sees it changed, one that takes it.
void ExpectOnlyPollingWhileTheBoardWorks(const std::vector<Event>& transcript) {
  EXPECT_EQ(AccessesWhileWaiting(transcript, 2, Forbidden::ANY_ACCESS), std::vector<std::string>{});
}

// Returns the accesses before the code that are not polls of COMMAND.
std::vector<std::pair<Access, uint16_t>> Placed(const Lead& lead) {
  std::vector<std::pair<Access, uint16_t>> placed;
  for (const Event& e : lead.before) {
    if (!IsCommandRead(e)) placed.push_back({e.access, e.offset});
  }
  return placed;
}

using Placement = std::vector<std::pair<Access, uint16_t>>;

TEST(OrderTest, ASendPlacesNumberHeaderAndEachBlockBeforeItsCode) {
  Rig rig;
  rig.files.Put("letter.txt", Pattern(2 * DATA_BUFFER_LENGTH));
  rig.GoodReset()
      .Answer(XMIT_INIT, BOARD_ACK)
      .Answer(PC_ACK, LOAD_DATA)
      .Answer(PC_ACK, LOAD_DATA)
      .Answer(PC_ACK, LOAD_DATA)
      .Answer(EOT, BOARD_ACK);
  rig.Run(" 5551234 letter.txt\r");
  ASSERT_TRUE(rig.board.Finished());

  std::vector<Lead> leads = Leads(rig.memory.Transcript());
  ASSERT_EQ(leads.size(), 7u);
  ExpectOnlyPollingWhileTheBoardWorks(rig.memory.Transcript());
  EXPECT_EQ(leads[2].code, XMIT_INIT);
  EXPECT_EQ(Placed(leads[2]), (Placement{{Access::WRITE_BYTE, SETTING_7},
                                         {Access::WRITE_BYTE, SETTING_8},
                                         {Access::COPY_IN, TEXT_AREA}}));
  EXPECT_EQ(Placed(leads[3]), (Placement{{Access::COPY_IN, TEXT_AREA}}));
  for (std::size_t i = 4; i < 7; ++i) {
    EXPECT_EQ(Placed(leads[i]), (Placement{{Access::DIRECT, DATA_BUFFER}, {Access::WRITE_WORD, BLOCK_LENGTH}}))
        << "block " << i - 4;
  }
  EXPECT_EQ(leads[6].code, EOT);
}

TEST(OrderTest, AReceptionAnnouncesItselfBeforeItsFirstAckAndReadsBlocksOnlyAfterAnAnswer) {
  Rig rig;
  rig.GoodReset()
      .Then({IDLE, RECV_INIT})
      .Deliver(PC_ACK, LOAD_DATA, Pattern(100))
      .Deliver(PC_ACK, EOP, Pattern(200))
      .Deliver(PC_ACK, EOT, Pattern(300))
      .Answer(PC_ACK, BOARD_ACK);
  rig.Run(" r\r");
  ASSERT_TRUE(rig.board.Finished());

  std::vector<Lead> leads = Leads(rig.memory.Transcript());
  // INIT, IDLE, four PC_ACK, IDLE
  ASSERT_EQ(leads.size(), 7u);
  ExpectOnlyPollingWhileTheBoardWorks(rig.memory.Transcript());
  // Byte 6 before the wait, the local identifier once the call is there.
  EXPECT_EQ(Placed(leads[2]), (Placement{{Access::WRITE_BYTE, RECEIVE_SETTING}, {Access::COPY_IN, TEXT_AREA}}));
  // The first answer brings the caller's identifier and a block.
  EXPECT_EQ(Placed(leads[3]), (Placement{{Access::COPY_OUT, TEXT_AREA},
                                         {Access::READ_WORD, BLOCK_LENGTH},
                                         {Access::DIRECT, DATA_BUFFER}}));
  for (std::size_t i = 4; i < 6; ++i) {
    EXPECT_EQ(Placed(leads[i]), (Placement{{Access::READ_WORD, BLOCK_LENGTH}, {Access::DIRECT, DATA_BUFFER}}))
        << "ack " << i;
  }
  EXPECT_EQ(leads[6].code, IDLE);
}

// The wait check itself, on transcripts made by hand: it must see a touch
// of the window before the answer has been read, and nothing after it.
TEST(OrderTest, TheWaitCheckSeesEveryAccessBeforeTheAnswerIsRead) {
  struct Case {
    const char* name;
    std::vector<Event> transcript;
    int polls;
    Forbidden forbidden;
    std::size_t found;
  };
  const Event post{Access::WRITE_BYTE, COMMAND, 1, XMIT_INIT};
  const Event post_idle{Access::WRITE_BYTE, COMMAND, 1, IDLE};
  const Event poll{Access::READ_BYTE, COMMAND, 1, BOARD_ACK};
  const Event write{Access::COPY_IN, TEXT_AREA, 4, 0};
  const Event read{Access::READ_WORD, BLOCK_LENGTH, 2, 0};
  const Case kCases[] = {
      {"written_after_two_polls", {post, poll, poll, write}, 2, Forbidden::ANY_ACCESS, 0},
      {"written_after_one_poll", {post, poll, write}, 2, Forbidden::ANY_ACCESS, 1},
      {"read_before_any_poll", {post, read, poll, poll}, 2, Forbidden::ANY_ACCESS, 1},
      {"posted_again_unanswered", {post, poll, post, poll, poll}, 2, Forbidden::ANY_ACCESS, 1},
      {"idle_is_not_awaited", {post_idle, write, read}, 2, Forbidden::ANY_ACCESS, 0},
      {"read_while_waiting_is_no_write", {post, read, poll, write}, 1, Forbidden::DATA_WRITES, 0},
      {"written_before_the_poll", {post, write, poll}, 1, Forbidden::DATA_WRITES, 1},
      {"posted_again_is_no_data_write", {post, post, poll}, 1, Forbidden::DATA_WRITES, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AccessesWhileWaiting(c.transcript, c.polls, c.forbidden).size(), c.found) << c.name;
  }
}

}  // namespace
}  // namespace qxfax::test
