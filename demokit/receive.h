// The reception: wait for a call, store what the board hands over.
#pragma once

#include "demokit/session.h"

namespace qxfax::demokit {

// Writes 1 into mailbox byte 6, then answers the board's codes without a
// pause until it reports BOARD_ACK. Each stretch of the call goes into a file
// of its own: "recvfax.1", then "recvfax.2" after an EOP, and so on. The
// reception also ends when COMMAND reads IDLE after an answered ERROR, when
// a file cannot be created or written, or on Esc; a file lost at its close
// after EOT is said, and the call still ends with PC_ACK and BOARD_ACK.
// Returns nothing.
void Reception(Session& s);

}  // namespace qxfax::demokit
