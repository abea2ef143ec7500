/*
 * Holds what the faxes through one HylaFAX server share and makes the far end of each call from
 * it. Make fills the shared context from the options, Dial gives a call its own copy, and
 * WatchReceived uses the same server and report for faxes that come in. Make leaves the pages'
 * setter and the stop unset, so they must be put in through SendContext before Dial copies the
 * context.
 */
#include "emulator/hylafax_line.h"

#include "board/results.h"
#include "emulator/quoted.h"
#include "hylafax/job.h"

namespace qxfax::emulator {

std::unique_ptr<HylafaxLine> HylafaxLine::Make(const HylafaxOptions& options, StationId own_id,
                                               bool fine, Report report, std::string& error) {
  std::optional<hylafax::ServerSettings> server = HylafaxServerSettings(options, error);
  if (!server) return nullptr;
  HylafaxSendContext send;
  send.server = std::move(*server);
  send.modem = options.modem;
  send.fine = fine;
  send.own_id = own_id;
  send.report = std::move(report);
  return std::unique_ptr<HylafaxLine>(new HylafaxLine(std::move(send)));
}

HylafaxLine::~HylafaxLine() {
  if (watch_) watch_->Stop();
}

std::unique_ptr<FarEnd> HylafaxLine::Dial(const CallInfo& info, const Outbox& outbox,
                                          uint8_t& failure, const FaxSendContext* window) const {
  // A copy, so that one window's setter, TSI and report never reach another call; a window without
  // a report keeps the line's.
  HylafaxSendContext send = send_;
  if (window != nullptr) {
    send.set_pages = window->set_pages;
    send.own_id = window->own_id;
    if (window->report) send.report = window->report;
  }
  const Report& report = send.report;
  // Checked before the outbox is opened, so a number refused here leaves no entry there.
  if (!hylafax::ValidNumber(info.number)) {
    if (report) {
      report(Quoted(info.number) + " is no number the HylaFAX server " + ServerName(send.server) +
             " can dial");
    }
    failure = board::RESULT_NO_CARRIER;
    return nullptr;
  }
  if (report) {
    report(Quoted(info.number) + " goes through the HylaFAX server " + ServerName(send.server));
  }
  auto copy = outbox.Open(StoredKind::FAX, info, MakeStationId(info.number), report);
  if (!copy) {
    failure = RESULT_NO_MEMORY;
    return nullptr;
  }
  return MakeHylafaxSend(info.number, std::move(copy), send);
}

bool HylafaxLine::WatchReceived(const Inbox& inbox, IncomingQueue& queue,
                                const std::string& offered_path, std::string& error) {
  // Without the list of names already offered no watch is made: it could not tell old faxes from
  // new.
  std::optional<OfferedFaxes> offered = OfferedFaxes::Load(offered_path, error);
  if (!offered) return false;
  watch_ = std::make_unique<ReceivedWatch>(send_.server, std::move(*offered), inbox, queue,
                                           send_.report);
  watch_->Start();
  return true;
}

}  // namespace qxfax::emulator
