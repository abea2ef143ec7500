// The far end of a fax the board sends to a peer board on a fax line: the
// program's blocks are kept in the outbox as they come; at the last one
// the document is set as pages (one TIFF Class F, the outbox's own
// fax-NNNN.tif) and sent to the peer in a T.30 call; the program hears
// how it went only once the far end has confirmed the last page.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "emulator/fax_line_options.h"
#include "emulator/line.h"
#include "emulator/outbox.h"

namespace qxfax::emulator {

// Sets a fax's pages as one TIFF before its call: (stem, header, started,
// pages, error) -> the TIFF's path, or nothing with error (PageSetter's
// SetSentPages).
using SetSentPages = std::function<std::optional<std::string>(
    const std::string&, std::vector<uint8_t>, std::time_t, unsigned&, std::string&)>;

// What every fax call from this board shares.
struct FaxSendContext {
  FaxLineOptions line;
  StationId own_id{};  // the board's TSI
  SetSentPages set_pages;
  const std::atomic<bool>* stop = nullptr;
  Report report;
};

class CallLog;

// Ends a sent fax from how its call went, on whatever line it ran: the
// call's lines into copy's record and the far end's identifier into
// remote; returns true when every one of pages was confirmed (copy is
// finished and let go), false with the board's RESULT in result.
bool EndSentCall(const CallLog& log, unsigned pages, std::unique_ptr<StoredFax>& copy,
                 StationId& remote, uint8_t& result, const Report& report);

// Returns the far end of a call on fd (the hello done; greeted: what the
// peer called itself there), kept in copy; it owns fd.
std::unique_ptr<FarEnd> MakeFaxSend(int fd, StationId greeted, std::unique_ptr<StoredFax> copy,
                                    const FaxSendContext& context);

}  // namespace qxfax::emulator
