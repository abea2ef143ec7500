// How a HylaFAX job ended, in a few kinds of our own, read from the status
// text HylaFAX leaves on a job (JPARM STATUS). HylaFAX words its texts for
// people; the table in outcome.cpp holds the ones seen from real jobs and
// from its modem and T.30 code, each with its kind.
#pragma once

#include <string_view>

namespace qxfax::hylafax {

enum class Outcome {
  OK,                   // every page went and was confirmed
  BUSY,                 // the far end was busy
  NO_ANSWER,            // it rang, nothing answered; or no modem at that number
  NO_CARRIER,           // answered, but no fax tone or carrier
  NO_DIAL_TONE,         // our own line gave no dial tone
  NO_CAPABILITY,        // the far end's DIS: it cannot receive what we send
  TRAINING,             // training failed, or the high-speed carrier was never found
  TIMEOUT_PHASE_B,      // a T.30 timeout before any page went
  TIMEOUT_AFTER_PAGE,   // a page sent, its MPS/EOP never answered with MCF
  TIMEOUT_PHASE_D,      // a T.30 timeout after pages went, anywhere else
  PAGE_REFUSED,         // the far end refused a page (RTN) until we gave up
  DISCONNECTED,         // the far end hung up before the end
  DOCUMENT,             // our document could not be read or converted
  STOPPED,              // killed: by a user, or its time ran out
  OTHER,                // a failure none of the patterns knows
};

inline constexpr Outcome ALL_OUTCOMES[] = {
    Outcome::OK,           Outcome::BUSY,            Outcome::NO_ANSWER,
    Outcome::NO_CARRIER,   Outcome::NO_DIAL_TONE,    Outcome::NO_CAPABILITY,
    Outcome::TRAINING,     Outcome::TIMEOUT_PHASE_B, Outcome::TIMEOUT_AFTER_PAGE,
    Outcome::TIMEOUT_PHASE_D, Outcome::PAGE_REFUSED, Outcome::DISCONNECTED,
    Outcome::DOCUMENT,     Outcome::STOPPED,         Outcome::OTHER,
};

struct OutcomePattern {
  std::string_view text;  // found anywhere in the status, letters in any case
  Outcome outcome;
  bool seen;              // this text came from a real job on this toolkit's test server
};

// The patterns, the first that matches wins; outcome.cpp holds them.
extern const OutcomePattern OUTCOME_PATTERNS[];
extern const size_t OUTCOME_PATTERN_COUNT;

// Returns the kind of the ending a job's status tells. done says the job
// ended DONE (its status is then empty); pages_sent picks the phase of a
// bare T.30 timeout, which HylaFAX words alike in every phase.
Outcome OutcomeOf(std::string_view status, bool done, unsigned pages_sent);

// Returns the enumerator's name, for logs and test traces.
std::string_view OutcomeName(Outcome outcome);

}  // namespace qxfax::hylafax
