/*
 * Sorts the status text of an ended job into one of a few outcomes. OutcomeOf walks an ordered
 * table of text fragments and takes the first one found anywhere in the status, ignoring case, so
 * the order of the rows is part of the logic. A bare timeout is the one kind that also depends on
 * the pages sent. All data here is constant, so the functions keep no state between calls.
 */
#include "hylafax/outcome.h"

#include <cctype>

namespace qxfax::hylafax {

// The more particular texts stand first: "No response to EOP" would also
// match a bare "timeout" further down. Texts marked seen came from real
// jobs through iaxmodem (a cut line, a modem gone); the others are
// HylaFAX's own wording for endings this test server cannot make.
const OutcomePattern OUTCOME_PATTERNS[] = {
    {"Busy signal detected", Outcome::BUSY, false},
    {"busy", Outcome::BUSY, false},
    {"No answer from remote", Outcome::NO_ANSWER, true},
    {"No local dialtone", Outcome::NO_DIAL_TONE, false},
    {"dialtone", Outcome::NO_DIAL_TONE, false},
    {"No carrier detected", Outcome::NO_CARRIER, false},
    {"Ring detected without successful handshake", Outcome::NO_CARRIER, false},
    {"No receiver protocol", Outcome::NO_CARRIER, false},
    {"Failed to properly detect high-speed data carrier", Outcome::TRAINING, true},
    {"Failure to train", Outcome::TRAINING, false},
    {"train", Outcome::TRAINING, false},
    {"no T.4 receiver capability", Outcome::NO_CAPABILITY, false},
    {"Remote has no", Outcome::NO_CAPABILITY, false},
    {"incompatible", Outcome::NO_CAPABILITY, false},
    {"No response to MPS", Outcome::TIMEOUT_AFTER_PAGE, false},
    {"No response to EOP", Outcome::TIMEOUT_AFTER_PAGE, false},
    {"No response to EOM", Outcome::TIMEOUT_AFTER_PAGE, false},
    {"No response to PPS", Outcome::TIMEOUT_AFTER_PAGE, false},
    {"Unable to transmit page", Outcome::PAGE_REFUSED, false},
    {"RTN", Outcome::PAGE_REFUSED, false},
    {"Remote fax disconnected prematurely", Outcome::DISCONNECTED, false},
    {"DCN", Outcome::DISCONNECTED, false},
    {"Can not open document", Outcome::DOCUMENT, false},
    {"document", Outcome::DOCUMENT, false},
    {"Kill time expired", Outcome::STOPPED, false},
    {"Job aborted", Outcome::STOPPED, false},
    {"Job interrupted", Outcome::STOPPED, false},
    // A bare T.30 timeout: its phase comes from the pages already sent.
    {"T.30 T2 timeout", Outcome::TIMEOUT_PHASE_B, true},
    {"T.30 T1 timeout", Outcome::TIMEOUT_PHASE_B, false},
    {"timeout", Outcome::TIMEOUT_PHASE_B, false},
};
// Counted here because the header declares the array without a size, so sizeof does not work on it
// in other files. New rows are counted without further change.
const size_t OUTCOME_PATTERN_COUNT = sizeof OUTCOME_PATTERNS / sizeof OUTCOME_PATTERNS[0];

namespace {

// Returns whether pattern stands in text, letters compared without case.
bool Contains(std::string_view text, std::string_view pattern) {
  if (pattern.size() > text.size()) return false;
  // The bound keeps text[at + i] inside text. "timeout" (7 letters) in "T.30 T2 timeout" (15) is
  // tried at 0 to 8 and found at 8.
  for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    size_t i = 0;
    // tolower is undefined for negative values other than EOF, so each char is made unsigned
    // first; a status may hold bytes above 0x7F.
    while (i < pattern.size() &&
           std::tolower(static_cast<unsigned char>(text[at + i])) ==
               std::tolower(static_cast<unsigned char>(pattern[i]))) {
      ++i;
    }
    if (i == pattern.size()) return true;
  }
  return false;
}

}  // namespace

Outcome OutcomeOf(std::string_view status, bool done, unsigned pages_sent) {
  // Decided before the table is read, so whatever text a finished job carries cannot turn it into
  // a failure.
  if (done) return Outcome::OK;
  for (size_t i = 0; i < OUTCOME_PATTERN_COUNT; ++i) {
    const OutcomePattern& row = OUTCOME_PATTERNS[i];
    if (!Contains(status, row.text)) continue;
    // The table files bare timeouts under phase B, and the page count corrects that: "T.30 T2
    // timeout" with 0 pages stays TIMEOUT_PHASE_B, with 2 pages it becomes TIMEOUT_PHASE_D. "No
    // response to EOP" has its own outcome and is returned as it stands, whatever the count.
    if (row.outcome == Outcome::TIMEOUT_PHASE_B && pages_sent > 0) return Outcome::TIMEOUT_PHASE_D;
    return row.outcome;
  }
  // An empty status on a failed job also ends here, since no pattern fits into it.
  return Outcome::OTHER;
}

std::string_view OutcomeName(Outcome outcome) {
  // There is no default, so a compiler that checks switches over enums can point out an enumerator
  // added without its name.
  switch (outcome) {
    case Outcome::OK: return "OK";
    case Outcome::BUSY: return "BUSY";
    case Outcome::NO_ANSWER: return "NO_ANSWER";
    case Outcome::NO_CARRIER: return "NO_CARRIER";
    case Outcome::NO_DIAL_TONE: return "NO_DIAL_TONE";
    case Outcome::NO_CAPABILITY: return "NO_CAPABILITY";
    case Outcome::TRAINING: return "TRAINING";
    case Outcome::TIMEOUT_PHASE_B: return "TIMEOUT_PHASE_B";
    case Outcome::TIMEOUT_AFTER_PAGE: return "TIMEOUT_AFTER_PAGE";
    case Outcome::TIMEOUT_PHASE_D: return "TIMEOUT_PHASE_D";
    case Outcome::PAGE_REFUSED: return "PAGE_REFUSED";
    case Outcome::DISCONNECTED: return "DISCONNECTED";
    case Outcome::DOCUMENT: return "DOCUMENT";
    case Outcome::STOPPED: return "STOPPED";
    case Outcome::OTHER: return "OTHER";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

}  // namespace qxfax::hylafax
