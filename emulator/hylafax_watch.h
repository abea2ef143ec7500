// The faxes a HylaFAX server received, offered to the board's program:
// the server's recvq listed every few seconds on a thread of its own, each
// fax not offered before fetched into the inbox (its pages, one TIFF Class
// F each, and a record), handed to the program as an incoming call, one
// stretch a page, and its name kept as offered.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "emulator/board.h"
#include "emulator/hylafax_offered.h"
#include "emulator/inbox.h"
#include "emulator/incoming.h"
#include "hylafax/client.h"
#include "hylafax/received_queue.h"

namespace qxfax::emulator {

// How often the server is asked for its received faxes: each asking is a
// listing of a few hundred bytes a fax.
constexpr std::chrono::milliseconds RECEIVED_WATCH_EVERY{3000};

class ReceivedWatch {
 public:
  ReceivedWatch(hylafax::ServerSettings server, OfferedFaxes offered, const Inbox& inbox,
                IncomingQueue& queue, Report report,
                std::chrono::milliseconds every = RECEIVED_WATCH_EVERY);
  ~ReceivedWatch() { Stop(); }

  // Starts watching on a thread of its own.
  void Start();
  // Ends the watch; returns once its thread has, at most one exchange on.
  void Stop();

  // Looks at the server once, on the caller's thread. Returns how many
  // faxes it offered, or nothing with error when the server could not be
  // reached or asked (the next look tries afresh).
  std::optional<unsigned> LookOnce(std::string& error);

 private:
  void Watch();
  // Takes fax into the inbox and the queue. Returns whether it is offered
  // now; when not, error says why and the next look tries it again.
  bool Take(hylafax::ReceivedQueue& queue, const hylafax::ReceivedFax& fax, std::string& error);
  void Say(const std::string& text) const { if (report_) report_(text); }

  hylafax::ServerSettings server_;
  OfferedFaxes offered_;
  const Inbox& inbox_;
  IncomingQueue& queue_;
  Report report_;
  std::chrono::milliseconds every_;
  std::unique_ptr<hylafax::Client> client_;

  std::mutex mutex_;
  std::condition_variable woken_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace qxfax::emulator
