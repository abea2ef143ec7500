// The RESULT byte the board leaves after a fax it handed to a HylaFAX
// server, from how the job ended there.
#pragma once

#include <cstdint>

#include "hylafax/job.h"
#include "hylafax/outcome.h"

namespace qxfax::emulator {

// Returns the board's result for a sent job's outcome: "Transmit Ok" for a
// job done, a failure's code otherwise (never a good one).
uint8_t HylafaxResult(hylafax::Outcome outcome);

// Returns the board's result for a job the server itself let down (it
// could not be reached, answered badly or went away) once the job had come
// as far as reached: before the server held a submitted job nothing was
// dialled, as on a dead line of the board's own ("No Dial Tone"); after,
// the call's end was never heard (a failure in its closing phase).
uint8_t HylafaxServerResult(hylafax::JobState reached);

}  // namespace qxfax::emulator
