// HylaFAX's status texts, as real failed jobs left them, to our outcomes.
#include "hylafax/outcome.h"

#include <gtest/gtest.h>

namespace qxfax::hylafax {
namespace {

struct StatusCase {
  const char* status;  // JPARM STATUS of a job that ended FAILED
  unsigned pages_sent;
  Outcome outcome;
};

// The texts seen on this toolkit's test server (tools/hylafax-local), and
// the cut line's two.
const StatusCase kSeen[] = {
    {"No answer from remote; too many attempts to dial", 0, Outcome::NO_ANSWER},
    {"Failed to properly detect high-speed data carrier.", 0, Outcome::TRAINING},
    {"T.30 T2 timeout, expected signal not received", 0, Outcome::TIMEOUT_PHASE_B},
    {"T.30 T2 timeout, expected signal not received", 1, Outcome::TIMEOUT_PHASE_D},
};

TEST(Outcome, EverySeenTextHasItsOutcome) {
  for (const StatusCase& c : kSeen) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(OutcomeOf(c.status, false, c.pages_sent), c.outcome);
  }
  // And the table marks as seen exactly the patterns those texts hit.
  for (size_t i = 0; i < OUTCOME_PATTERN_COUNT; ++i) {
    const OutcomePattern& row = OUTCOME_PATTERNS[i];
    if (!row.seen) continue;
    bool hit = false;
    for (const StatusCase& c : kSeen) {
      hit |= std::string_view(c.status).find(row.text) != std::string_view::npos;
    }
    EXPECT_TRUE(hit) << "seen, but no recorded text: " << row.text;
  }
}

TEST(Outcome, ParticularTextsWinOverGeneralOnesAndCaseDoesNotMatter) {
  const StatusCase cases[] = {
      {"No response to EOP repeated 3 times; T.30 timeout", 1, Outcome::TIMEOUT_AFTER_PAGE},
      {"BUSY SIGNAL DETECTED", 0, Outcome::BUSY},
      {"Busy signal detected", 0, Outcome::BUSY},
      {"No carrier detected", 0, Outcome::NO_CARRIER},
      {"No local dialtone", 0, Outcome::NO_DIAL_TONE},
      {"Kill time expired", 0, Outcome::STOPPED},
      {"", 0, Outcome::OTHER},
      {"Something new", 0, Outcome::OTHER},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(OutcomeOf(c.status, false, c.pages_sent), c.outcome);
  }
  EXPECT_EQ(OutcomeOf("", true, 1), Outcome::OK);
}

TEST(Outcome, EveryPatternIsReachable) {
  // A pattern shadowed by an earlier, more general one would never decide.
  for (size_t i = 0; i < OUTCOME_PATTERN_COUNT; ++i) {
    const OutcomePattern& row = OUTCOME_PATTERNS[i];
    for (size_t j = 0; j < i; ++j) {
      std::string_view earlier = OUTCOME_PATTERNS[j].text;
      bool shadows = false;
      for (size_t at = 0; at + earlier.size() <= row.text.size() && !shadows; ++at) {
        shadows = true;
        for (size_t k = 0; k < earlier.size() && shadows; ++k) {
          shadows = std::tolower(static_cast<unsigned char>(row.text[at + k])) ==
                    std::tolower(static_cast<unsigned char>(earlier[k]));
        }
      }
      EXPECT_FALSE(shadows && OUTCOME_PATTERNS[j].outcome != row.outcome)
          << "\"" << earlier << "\" hides \"" << row.text << "\"";
    }
  }
}

}  // namespace
}  // namespace qxfax::hylafax
