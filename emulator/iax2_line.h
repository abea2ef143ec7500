// The board's IAX2 line: fax calls over IAX2 to a PBX, a VoIP provider or
// iaxmodem, in real time, through the same T.30 as calls between boards.
// One thread owns the socket and the endpoint and steps every 20 ms: it
// places the calls the board dials (Place, from the board's thread, waits
// for the whole call) and answers calls that come in as faxes for the
// board's program, their pages queued as a peer board's are.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "emulator/call_log.h"
#include "emulator/fax_receive.h"
#include "emulator/iax2_line_options.h"
#include "emulator/incoming.h"
#include "iax2/endpoint.h"
#include "iax2/udp_line.h"
#include "t30/settings.h"

namespace qxfax::emulator {

// How a call the board placed went, as far as the line goes; the T.30
// call's own end is in its log.
enum class PlaceOutcome {
  RAN,          // answered; T.30 ran until it ended, or the call was cut
  BUSY,         // the far end said busy or congestion
  NO_ANSWER,    // rejected, never answered, or no answer to our frames
  LINE_IN_USE,  // a call came in on the line first, or faxboard is stopping
  FAILED,       // the call could not start (the peer unknown, T.30 refused)
};

class Iax2Line {
 public:
  // Opens the socket and starts the line's thread. receive: what answered
  // calls need (with an inbox), or nullptr when the line only places calls.
  // Returns the line, or nullptr with error.
  static std::unique_ptr<Iax2Line> Start(const Iax2LineOptions& options, unsigned max_call_seconds,
                                         const FaxReceiveContext* receive, IncomingQueue& queue,
                                         Report report, std::string& error);
  ~Iax2Line();
  Iax2Line(const Iax2Line&) = delete;
  Iax2Line& operator=(const Iax2Line&) = delete;

  // Hangs up a call that is on and ends the thread.
  void Stop();
  // Dials number at the peer and runs settings (the caller's) on the call
  // until it ends, stop is set, or the call's time is up; log hears T.30.
  // Returns how far it got; why: a line for the report when not RAN.
  PlaceOutcome Place(const std::string& number, const t30::CallSettings& settings, CallLog& log,
                     const std::atomic<bool>* stop, std::string& why);
  // Returns the UDP port the line is on.
  uint16_t Port() const { return socket_->Port(); }

 private:
  struct Request;
  struct Active;

  Iax2Line(const Iax2LineOptions& options, unsigned max_call_seconds,
           const FaxReceiveContext* receive, IncomingQueue& queue, Report report);
  void Run();
  void Step(uint32_t now);
  void StartPlaced(uint32_t now);
  void StartAnswered(uint32_t now);
  void Exchange(uint32_t now);
  void Finish(uint32_t now);
  void Say(const std::string& text) const { if (report_) report_(text); }

  Iax2LineOptions options_;
  uint32_t max_call_ms_;
  const FaxReceiveContext* receive_;
  IncomingQueue& queue_;
  Report report_;
  std::optional<iax2::Address> peer_;
  std::unique_ptr<iax2::UdpSocket> socket_;
  iax2::Endpoint endpoint_;

  std::mutex mutex_;
  std::condition_variable changed_;
  Request* request_ = nullptr;  // a call Place waits on; guarded by mutex_
  std::unique_ptr<Active> active_;  // the line thread's alone
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace qxfax::emulator
