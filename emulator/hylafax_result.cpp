#include "emulator/hylafax_result.h"

#include "board/results.h"

namespace qxfax::emulator {
namespace {

using namespace board;
using hylafax::Outcome;

struct ResultOf {
  Outcome outcome;
  uint8_t result;
};

// One row an outcome. HylaFAX's jobs only send, so every row is the
// sender's side.
constexpr ResultOf RESULTS[] = {
    {Outcome::OK, RESULT_TRANSMIT_OK},
    {Outcome::BUSY, RESULT_BUSY},
    // Nothing that speaks fax answered: the board's "No Carrier".
    {Outcome::NO_ANSWER, RESULT_NO_CARRIER},
    {Outcome::NO_CARRIER, RESULT_NO_CARRIER},
    {Outcome::NO_DIAL_TONE, RESULT_NO_DIAL_TONE},
    {Outcome::NO_CAPABILITY, RESULT_BAD_DIS},
    {Outcome::TRAINING, RESULT_BAD_TRAINING},
    {Outcome::TIMEOUT_PHASE_B, RESULT_PHASE_B},
    {Outcome::TIMEOUT_AFTER_PAGE, RESULT_BAD_MCF},
    {Outcome::TIMEOUT_PHASE_D, RESULT_PHASE_D},
    {Outcome::PAGE_REFUSED, RESULT_PAGE_ERROR},
    {Outcome::DISCONNECTED, RESULT_PHASE_D},
    // As with a T.30 call, a sender's own unreadable pages are phase B.
    {Outcome::DOCUMENT, RESULT_PHASE_B},
    // Stopped or not understood: a failure, never a stale success.
    {Outcome::STOPPED, RESULT_NO_CARRIER},
    {Outcome::OTHER, RESULT_PHASE_B},
};

}  // namespace

uint8_t HylafaxResult(Outcome outcome) {
  for (const ResultOf& row : RESULTS) {
    if (row.outcome == outcome) return row.result;
  }
  return RESULT_PHASE_B;
}

uint8_t HylafaxServerResult(hylafax::JobState reached) {
  using hylafax::JobState;
  return reached == JobState::NONE || reached == JobState::CREATED ? RESULT_NO_DIAL_TONE
                                                                   : RESULT_PHASE_D;
}

}  // namespace qxfax::emulator
