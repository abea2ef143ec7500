// The RESULT byte for every way a HylaFAX job can end, and for the status
// texts real jobs left.
#include "emulator/hylafax_result.h"

#include <gtest/gtest.h>

#include "board/results.h"
#include "hylafax/outcome.h"

namespace qxfax::emulator {
namespace {

using hylafax::Outcome;

// Returns whether result is one faxcmd has a final message for.
bool HasMessage(uint8_t result) {
  for (const board::CodeText* row = board::ResultMessages; row->text; ++row)
    if (row->code == result) return true;
  return false;
}

TEST(HylafaxResult, EveryOutcomeHasAMessageAndOnlyADoneJobIsGood) {
  for (Outcome outcome : hylafax::ALL_OUTCOMES) {
    SCOPED_TRACE(std::string(hylafax::OutcomeName(outcome)));
    uint8_t result = HylafaxResult(outcome);
    EXPECT_TRUE(HasMessage(result));
    EXPECT_EQ(board::IsGoodResult(result), outcome == Outcome::OK);
    EXPECT_NE(result, board::RESULT_RECEIVE_OK) << "a job only sends";
  }
}

// From HylaFAX's own words to the board's byte, in one step, as the board
// will use it.
TEST(HylafaxResult, StatusTextsGiveTheBoardsResult) {
  struct Case {
    const char* status;
    bool done;
    unsigned pages_sent;
    uint8_t result;
  };
  const Case cases[] = {
      {"", true, 1, board::RESULT_TRANSMIT_OK},
      {"Busy signal detected", false, 0, board::RESULT_BUSY},
      {"No carrier detected", false, 0, board::RESULT_NO_CARRIER},
      {"No answer from remote; too many attempts to dial", false, 0, board::RESULT_NO_CARRIER},
      {"No local dialtone", false, 0, board::RESULT_NO_DIAL_TONE},
      {"Failed to properly detect high-speed data carrier.", false, 0,
       board::RESULT_BAD_TRAINING},
      {"Failure to train remote modem at 2400 bps or minimum speed", false, 0,
       board::RESULT_BAD_TRAINING},
      {"T.30 T2 timeout, expected signal not received", false, 0, board::RESULT_PHASE_B},
      {"T.30 T2 timeout, expected signal not received", false, 2, board::RESULT_PHASE_D},
      {"No response to EOP repeated 3 times", false, 1, board::RESULT_BAD_MCF},
      {"Remote has no T.4 receiver capability", false, 0, board::RESULT_BAD_DIS},
      {"Unable to transmit page (giving up after RTN)", false, 0, board::RESULT_PAGE_ERROR},
      {"something HylaFAX says one day", false, 0, board::RESULT_PHASE_B},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(HylafaxResult(hylafax::OutcomeOf(c.status, c.done, c.pages_sent)), c.result);
  }
}

}  // namespace
}  // namespace qxfax::emulator
