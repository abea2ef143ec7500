// The RESULT byte the board leaves after a fax call, from how T.30 ended
// the call and which side the board played.
#pragma once

#include <cstdint>
#include <optional>

#include "t30/completion.h"
#include "t30/settings.h"

namespace qxfax::emulator {

// Returns the board's result for code on a board that played role: a good
// end is "Transmit Ok" for the sender and "Recieve Ok" for the receiver.
// Nothing for a code the table does not hold.
std::optional<uint8_t> T30Result(t30::Completion code, t30::Role role);

}  // namespace qxfax::emulator
