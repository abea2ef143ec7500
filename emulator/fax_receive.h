// The answering end of a fax call from a peer board: the pages received
// into a call folder of the inbox, the call's record beside it, and the
// call handed to the board's program, one stretch a page.
#pragma once

#include <atomic>

#include "emulator/board.h"
#include "emulator/call_log.h"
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

// The lines a fax call can come in on, each named as the record and the
// report name the caller: "peer" (a peer board on the peers' socket) or
// "IAX2".
enum class CallLine { PEER, IAX2 };
const char* CallLineName(CallLine line);

// After a fax call answered into folder (an inbox call folder) whose
// events log heard (ran: whether T.30 started): the pages made private,
// one stretch each into call, the record written, and call added to queue
// with the RESULT of a failed end. The end of every answered fax call,
// whatever line carried it; line names it in the record's "from:" and
// the report.
void KeepReceivedFax(const std::string& folder, IncomingCall call, const CallLog& log, bool ran,
                     const std::string& started, CallLine line,
                     const FaxReceiveContext& context, IncomingQueue& queue,
                     const Report& report);

// Answers a fax call on fd whose hello is done (call holds the caller as
// the hello named it): waits for the caller's document, receives its pages,
// writes the record, and adds the call to queue: each page a single-page
// TIFF Class F, and a call that failed with the pages that came and its
// RESULT. A call that never started leaves nothing but a report line.
void ReceiveFax(int fd, IncomingCall call, const FaxReceiveContext& context, IncomingQueue& queue,
                const Report& report, const std::atomic<bool>* stop);

}  // namespace qxfax::emulator
