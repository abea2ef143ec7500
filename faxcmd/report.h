// The final message for the outcome of a transmission or a reception.
#pragma once

#include <cstdint>

#include "faxcmd/receive_fax.h"
#include "platform/console.h"

namespace qxfax::faxcmd {

// Prints the ResultMessages text for a transmission's result; for a code
// the table lacks, a message of ours that names it, so every run still ends
// with exactly one clear line.
void ReportResult(platform::Console& console, uint16_t result);

// Returns the message that ends a reception: its good end or cancel, our own
// for a file that could not be made or written, and for a board that failed
// it, the message of its RESULT where that names a failure, else ours.
const char* ReceptionMessage(ReceiveOutcome outcome);

}  // namespace qxfax::faxcmd
