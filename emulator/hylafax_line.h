// The HylaFAX line: a fax server the board hands its calls to and takes its
// received faxes from. A fax to a number that is neither a peer's nor an
// IAX2 one goes as a job to the server; the server's received faxes come
// to the program as incoming calls.
#pragma once

#include <memory>
#include <string>

#include "emulator/hylafax_options.h"
#include "emulator/hylafax_send.h"
#include "emulator/hylafax_watch.h"
#include "emulator/inbox.h"
#include "emulator/incoming.h"
#include "emulator/line.h"
#include "emulator/outbox.h"

namespace qxfax::emulator {

class HylafaxLine {
 public:
  // Returns the line options name (the password read from its file), its
  // jobs asking for own_id as their TSI and fine or normal lines; nullptr
  // with error when the options cannot be used.
  static std::unique_ptr<HylafaxLine> Make(const HylafaxOptions& options, StationId own_id,
                                           bool fine, Report report, std::string& error);
  ~HylafaxLine();

  // What its faxes share; the caller sets the pages' setter and the stop.
  HylafaxSendContext& SendContext() { return send_; }
  const hylafax::ServerSettings& Server() const { return send_.server; }

  // Returns the far end of a fax to info.number, kept in outbox as it
  // comes, or nullptr with failure set (a number the server cannot dial:
  // No Carrier; no room in the outbox: No Memory). The server is not
  // asked yet: that is the job's, at the last block. A window of its own
  // (one of several relayed windows) gives its pages' setter, its TSI and
  // its report; without one the line's own are used.
  std::unique_ptr<FarEnd> Dial(const CallInfo& info, const Outbox& outbox, uint8_t& failure,
                               const FaxSendContext* window = nullptr) const;

  // Starts offering the server's received faxes to queue, each kept in
  // inbox, the names offered kept in the file offered_path. Returns
  // whether the watch runs; when not, error says why.
  bool WatchReceived(const Inbox& inbox, IncomingQueue& queue, const std::string& offered_path,
                     std::string& error);

 private:
  explicit HylafaxLine(HylafaxSendContext send) : send_(std::move(send)) {}
  HylafaxSendContext send_;
  std::unique_ptr<ReceivedWatch> watch_;
};

}  // namespace qxfax::emulator
