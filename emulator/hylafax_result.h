// The RESULT byte the board leaves after a fax it handed to a HylaFAX
// server, from how the job ended there.
#pragma once

#include <cstdint>

#include "hylafax/outcome.h"

namespace qxfax::emulator {

// Returns the board's result for a sent job's outcome: "Transmit Ok" for a
// job done, a failure's code otherwise (never a good one).
uint8_t HylafaxResult(hylafax::Outcome outcome);

}  // namespace qxfax::emulator
