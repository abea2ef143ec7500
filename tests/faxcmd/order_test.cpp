// The order of the program's window accesses: everything the board is to
// take up is in place before the code that hands it over, and nothing is
// touched between a post and the board's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "tests/faxcmd/rig.h"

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
// board's answer shows there.
void ExpectOnlyPollingWhileTheBoardWorks(const std::vector<Lead>& leads) {
  for (std::size_t i = 1; i < leads.size(); ++i) {
    const std::vector<Event>& after_previous = leads[i].before;
    std::size_t polls = 0;
    while (polls < after_previous.size() && IsCommandRead(after_previous[polls])) ++polls;
    if (leads[i - 1].code == IDLE) continue;  // IDLE is never waited on
    EXPECT_GE(polls, 2u) << "post " << i - 1 << " was not awaited with a fresh read";
  }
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
  ExpectOnlyPollingWhileTheBoardWorks(leads);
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
  ExpectOnlyPollingWhileTheBoardWorks(leads);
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

}  // namespace
}  // namespace qxfax::test
