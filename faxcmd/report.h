// The final message for an outcome code of a transmission or reception.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace qxfax::faxcmd {

// Prints the ResultMessages text for result; for the outcomes without one
// (a failed write or create, a code the table lacks) a message of ours that
// names it, so every run still ends with exactly one clear line.
void ReportResult(platform::Console& console, uint16_t result);

}  // namespace qxfax::faxcmd
