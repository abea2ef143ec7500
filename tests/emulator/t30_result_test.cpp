// The RESULT byte for every way a T.30 call can end, on each side.
#include "emulator/t30_result.h"

#include <gtest/gtest.h>

#include <map>

#include "board/results.h"
#include "t30/completion.h"

namespace qxfax::emulator {
namespace {

using t30::Completion;
using t30::Role;

// Returns whether result is one faxcmd has a final message for.
bool HasMessage(uint8_t result) {
  for (const board::CodeText* row = board::ResultMessages; row->text; ++row)
    if (row->code == result) return true;
  return false;
}

TEST(T30Result, EveryCodeHasAResultOnEachSideAndOnlyAGoodEndIsGood) {
  for (Completion code : t30::AllCompletions) {
    for (Role role : {Role::CALLER, Role::ANSWERER}) {
      SCOPED_TRACE(std::string(t30::CompletionName(code)) +
                   (role == Role::CALLER ? " sending" : " receiving"));
      std::optional<uint8_t> result = T30Result(code, role);
      ASSERT_TRUE(result) << "no result for this code";
      EXPECT_EQ(board::IsGoodResult(*result), code == Completion::OK);
      // 0x04 has no message of faxcmd's, but is the board's own word for
      // a document it cannot keep.
      if (*result != board::RESULT_NO_MEMORY) {
        EXPECT_TRUE(HasMessage(*result));
      }
    }
  }
}

TEST(T30Result, TheFailuresTheBoardNamesComeFromTheirPhase) {
  struct Case {
    Completion code;
    Role role;
    uint8_t result;
  };
  const Case cases[] = {
      {Completion::OK, Role::CALLER, board::RESULT_TRANSMIT_OK},
      {Completion::OK, Role::ANSWERER, board::RESULT_RECEIVE_OK},
      {Completion::T1_EXPIRED, Role::CALLER, board::RESULT_BAD_DIS},
      {Completion::TX_NODIS, Role::CALLER, board::RESULT_BAD_DIS},
      {Completion::CANNOT_TRAIN, Role::CALLER, board::RESULT_BAD_TRAINING},
      {Completion::NORESSUPPORT, Role::CALLER, board::RESULT_PHASE_B},
      {Completion::TX_PHDDEAD, Role::CALLER, board::RESULT_BAD_MPS},
      {Completion::TX_INVALRSP, Role::CALLER, board::RESULT_BAD_MCF},
      {Completion::TX_PHBDEAD, Role::CALLER, board::RESULT_BAD_DCS},
      {Completion::RX_T2EXPMPS, Role::ANSWERER, board::RESULT_PHASE_D},
      {Completion::RX_NOCARRIER, Role::ANSWERER, board::RESULT_NO_CARRIER},
      {Completion::TX_BADPG, Role::CALLER, board::RESULT_PAGE_ERROR},
      {Completion::FILEERROR, Role::CALLER, board::RESULT_PHASE_B},
      {Completion::FILEERROR, Role::ANSWERER, board::RESULT_NO_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(t30::CompletionName(c.code));
    EXPECT_EQ(T30Result(c.code, c.role), c.result);
  }
}

}  // namespace
}  // namespace qxfax::emulator
