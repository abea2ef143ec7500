// The answering end of a fax call from a peer board: the pages received
// into a call folder of the inbox, the call's record beside it, and the
// call handed to the board's program, one stretch a page.
#pragma once

#include <atomic>

#include "emulator/board.h"
#include "emulator/fax_line_options.h"
#include "emulator/inbox.h"
#include "emulator/incoming.h"
#include "emulator/line.h"

namespace qxfax::emulator {

struct FaxReceiveContext {
  FaxLineOptions line;  // what the board offers: modems, ECM, fine
  StationId own_id{};   // the board's CSI
  const Inbox* inbox = nullptr;
};

// Answers a fax call on fd whose hello is done (call holds the caller as
// the hello named it): waits for the caller's document, receives its pages,
// writes the record, and adds the call to queue: each page a single-page
// TIFF Class F, and a call that failed with the pages that came and its
// RESULT. A call that never started leaves nothing but a report line.
void ReceiveFax(int fd, IncomingCall call, const FaxReceiveContext& context, IncomingQueue& queue,
                const Report& report, const std::atomic<bool>* stop);

}  // namespace qxfax::emulator
