// The far end of a fax the board dials on its IAX2 line: as a fax to a
// peer board, the program's blocks are kept in the outbox, set as pages at
// the last one and sent in a T.30 call, here over IAX2 in real time; the
// program hears how it went once the far end has confirmed the last page.
#pragma once

#include <memory>
#include <string>

#include "emulator/fax_send.h"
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
