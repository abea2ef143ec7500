/*
 * Polls a HylaFAX server for received faxes and turns each new one into an incoming call for the
 * board's program. Watch loops on its own thread; LookOnce lists the server's queue over a session
 * kept from look to look and passes new faxes to Take, which fetches, splits, records and queues
 * one. mutex_ guards only stop_: the session and the offered names have no lock, so LookOnce must
 * not be called from elsewhere while the thread runs.
 */
#include "emulator/hylafax_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "board/results.h"
#include "emulator/hylafax_pages.h"
#include "emulator/hylafax_send.h"
#include "emulator/outbox.h"
#include "emulator/quoted.h"
#include "emulator/record_file.h"
#include "platform/linux/file_io.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

using linux::BaseName;

}  // namespace

// inbox and queue are held by reference and must outlive the watch.
ReceivedWatch::ReceivedWatch(hylafax::ServerSettings server, OfferedFaxes offered,
                             const Inbox& inbox, IncomingQueue& queue, Report report,
                             std::chrono::milliseconds every)
    : server_(std::move(server)), offered_(std::move(offered)), inbox_(inbox), queue_(queue),
      report_(std::move(report)), every_(every) {}

void ReceivedWatch::Start() {
  thread_ = std::thread([this] { Watch(); });
}

void ReceivedWatch::Stop() {
  {
    // Set under the lock: otherwise the notify could fall between Watch's test of stop_ and its
    // sleep, be lost, and leave the join waiting out a whole interval.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ReceivedWatch::Watch() {
  // A server that is down is told once, and again once it is back.
  bool failing = false;
  for (;;) {
    std::string error;
    std::optional<unsigned> offered = LookOnce(error);
    if (!offered && !failing) {
      Say("the HylaFAX server " + ServerName(server_) + " cannot be asked for its received "
          "faxes: " + error + "; asking again every " + std::to_string(every_.count() / 1000) +
          " s");
    } else if (offered && failing) {
      Say("the HylaFAX server " + ServerName(server_) + " answers again");
    }
    // A look that listed the queue counts as answered even if a fax in it could not be taken; only
    // a failed connection or listing sets this.
    failing = !offered;
    std::unique_lock lock(mutex_);
    if (woken_.wait_for(lock, every_, [this] { return stop_; })) return;
  }
}

std::optional<unsigned> ReceivedWatch::LookOnce(std::string& error) {
  if (!client_) client_ = ConnectToServer(server_, error);
  if (!client_) return std::nullopt;
  hylafax::ReceivedQueue queue(*client_);
  std::optional<std::vector<hylafax::ReceivedFax>> faxes = queue.List(error);
  if (!faxes) {
    client_.reset();
    return std::nullopt;
  }
  unsigned offered = 0;
  for (const hylafax::ReceivedFax& fax : *faxes) {
    // A fax still arriving is skipped without being marked, so a later look can take it once it is
    // complete.
    if (fax.receiving || offered_.Has(fax.name)) continue;
    {
      std::lock_guard lock(mutex_);
      // Tested before each fax, so that a stop does not wait for the whole list to be fetched.
      if (stop_) break;
    }
    if (Take(queue, fax, error)) {
      ++offered;
    } else {
      Say("cannot take " + fax.name + " from the HylaFAX server: " + error +
          "; trying again at the next look");
      // The session may be what failed: the next look makes a new one.
      client_.reset();
      // queue still refers to the session just dropped, so the loop must end here. With three new
      // faxes and the second failing, the look returns 1 and the other two wait for the next look.
      break;
    }
  }
  return offered;
}

bool ReceivedWatch::Take(hylafax::ReceivedQueue& queue, const hylafax::ReceivedFax& fax,
                         std::string& error) {
  std::string started = RecordTime();
  std::optional<std::string> folder = inbox_.NewCall(error);
  if (!folder) return false;
  std::string fetched = *folder + "/.hylafax.tif";
  if (!queue.Fetch(fax.name, fetched, error)) {
    // Nothing is marked as offered on this path, so the next look makes a new folder and fetches
    // again. rmdir removes the unused folder only if it is empty.
    rmdir(folder->c_str());
    return false;
  }

  IncomingCall call;
  call.caller = MakeStationId(fax.sender);
  call.from = "the HylaFAX server " + ServerName(server_) + " (" + fax.name + " from " +
              Quoted(fax.sender) + ")";
  std::string why;
  std::optional<std::vector<std::string>> pages = SplitReceivedPages(fetched, *folder, why);
  unlink(fetched.c_str());
  std::string files;
  if (pages) {
    for (const std::string& page : *pages) {
      std::string unused;
      auto bytes = linux::ReadFile(page, {}, unused);
      if (!bytes) {
        why = "cannot read " + page + " back";
        pages.reset();
        // One unreadable page drops them all: a call with only some of its pages would pass for a
        // complete fax.
        call.stretches.clear();
        break;
      }
      call.stretches.push_back(std::move(*bytes));
      files += (files.empty() ? "" : " ") + BaseName(*folder) + "/" + BaseName(page);
    }
  }
  // A fax whose pages cannot be had is still offered, and ends as a
  // reception that brought nothing; offering it again would not mend it.
  uint8_t result = board::RESULT_RECEIVE_OK;
  if (!pages || call.stretches.empty()) {
    result = board::RESULT_NO_DATA;
    call.failure = result;
    Say("the pages of " + fax.name + " cannot be had: " + (pages ? "it has none" : why));
  }
  Inbox::MakePrivate(*folder);
  std::string record = "kind: received fax\nfrom: " + call.from + "\nfar id: " +
                       Quoted(fax.sender) + "\nhylafax file: " + fax.name +
                       "\nhylafax received: " + Quoted(fax.time) + "\npages: " +
                       std::to_string(call.stretches.size()) + "\npage files: " +
                       (files.empty() ? std::string("(none)") : files) +
                       "\nresult: " + ResultText(result) + "\nstarted: " + started +
                       "\nended: " + RecordTime() + "\n";
  std::string record_error;
  if (!inbox_.WriteRecord(*folder, record, record_error)) {
    Say("cannot write the record " + BaseName(*folder) + ".txt: " + record_error);
  }
  std::string kept_error;
  if (!offered_.Add(fax.name, kept_error)) {
    Say("cannot keep " + fax.name + " as offered (" + kept_error +
        "); a faxboard started later offers it again");
  }
  const std::size_t taken = call.stretches.size();
  Say("took " + fax.name + " of " + std::to_string(taken) + (taken == 1 ? " page" : " pages") +
      " from " + call.from + " into " + BaseName(*folder) + "; it waits for the program");
  // Moved last, since the message above still reads call.from.
  queue_.Add(std::move(call));
  return true;
}

}  // namespace qxfax::emulator
