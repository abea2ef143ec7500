// The far end of a fax the board dials on its IAX2 line: a fax the board
// sends (board_send.h) whose call runs over IAX2 in real time.
#pragma once

#include <memory>
#include <string>

#include "emulator/board_send.h"
#include "emulator/iax2_line.h"
#include "emulator/line.h"
#include "emulator/outbox.h"

namespace qxfax::emulator {

// Returns the far end of a call to number (as Iax2Number made it) on line,
// kept in copy.
std::unique_ptr<FarEnd> MakeIax2Send(Iax2Line& line, std::string number,
                                     std::unique_ptr<StoredFax> copy,
                                     const FaxSendContext& context);

}  // namespace qxfax::emulator
