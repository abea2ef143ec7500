// The far end of a fax the board sends to a peer board on a fax line: a
// fax the board sends (board_send.h) whose call runs on the peers' socket,
// in lockstep or in real time, with the line's faults put on there.
#pragma once

#include <memory>

#include "emulator/board_send.h"
#include "emulator/line.h"
#include "emulator/outbox.h"

namespace qxfax::emulator {

// Returns the far end of a call on fd (the hello done; greeted: what the
// peer called itself there), kept in copy; it owns fd.
std::unique_ptr<FarEnd> MakeFaxSend(int fd, StationId greeted, std::unique_ptr<StoredFax> copy,
                                    const FaxSendContext& context);

}  // namespace qxfax::emulator
