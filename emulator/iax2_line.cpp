/*
 * Runs fax calls over IAX2 on one thread that owns the socket, the endpoint and active_, with at
 * most one call on at a time. Run receives until the pacer's next tick and then calls Step, which
 * starts a placed or an incoming call, trades voice frames with T.30 through Exchange, and flushes
 * the endpoint to the socket. Place runs on the board's thread: it leaves a Request in request_
 * and sleeps until the line thread marks it done. Finish either answers that request or passes the
 * received pages on for the program.
 */
#include "emulator/iax2_line.h"

#include "emulator/inbox.h"
#include "emulator/quoted.h"
#include "emulator/record_file.h"
#include "t30/fax_call.h"

namespace qxfax::emulator {

namespace {

// A placed call not answered in this long is given up, as a modem gives
// up after its wait for carrier.
constexpr uint32_t ANSWER_WAIT_MS = 60'000;
// After the last call, a moment for the far end's ACK of our HANGUP.
constexpr uint32_t LINGER_MS = 300;

// Of the endpoint's log, the lines a user of the board wants: the call's
// states, a challenge answered, a call refused. Frames are not for the
// report.
bool Reportable(const std::string& line) {
  return line.rfind("call ", 0) == 0 || line.rfind("refusing", 0) == 0 ||
         line.rfind("answering", 0) == 0;
}

}  // namespace

// Lives on the stack of the thread inside Place, so the line thread must not touch it once done is
// set and mutex_ is released.
struct Iax2Line::Request {
  std::string number;
  t30::CallSettings settings;
  CallLog* log;
  const std::atomic<bool>* stop;
  bool done = false;
  PlaceOutcome outcome = PlaceOutcome::FAILED;
  std::string why;
};

// The call that is on. request tells the two kinds apart: set for a call we placed, null for one
// we answered; only the latter fills log, incoming, folder and started.
struct Iax2Line::Active {
  std::unique_ptr<t30::AudioCall> call;
  uint32_t started_ms = 0;
  bool up = false;
  Request* request = nullptr;  // a call we placed
  // A call we answered: its log, its inbox folder, when it began.
  std::unique_ptr<CallLog> log;
  IncomingCall incoming;
  std::string folder;
  std::string started;
};

std::unique_ptr<Iax2Line> Iax2Line::Start(const Iax2LineOptions& options,
                                          unsigned max_call_seconds,
                                          const FaxReceiveContext* receive, IncomingQueue& queue,
                                          Report report, std::string& error) {
  std::unique_ptr<Iax2Line> line(new Iax2Line(options, max_call_seconds, receive, queue, report));
  if (options.listen && !iax2::CheckLineSettings(options.settings, error)) {
    error = "--iax2-listen: " + error;
    return nullptr;
  }
  if (options.peer) {
    line->peer_ = iax2::Resolve(*options.peer, error);
    if (!line->peer_) {
      error = "--iax2-peer: " + error;
      return nullptr;
    }
  }
  // A line that only places calls takes any port, on every address, so
  // that it reaches a peer on another machine.
  const std::string& address = options.listen ? options.settings.listen_address : "0.0.0.0";
  line->socket_ = iax2::UdpSocket::Open(address, options.listen ? options.settings.listen_port : 0,
                                        error);
  if (!line->socket_) {
    error = "the IAX2 line: " + error;
    return nullptr;
  }
  if (report) {
    report("IAX2 line on port " + std::to_string(line->Port()) +
           (options.peer ? ", dialling at " + options.settings.peer : std::string()) +
           (options.listen && receive ? ", answering calls" : ""));
  }
  // Started last: Run needs socket_, and Place reads peer_ without the lock, which works because
  // neither is changed from here on. The raw pointer stays good when the unique_ptr is moved to
  // the caller.
  line->thread_ = std::thread([raw = line.get()] { raw->Run(); });
  return line;
}

Iax2Line::Iax2Line(const Iax2LineOptions& options, unsigned max_call_seconds,
                   const FaxReceiveContext* receive, IncomingQueue& queue, Report report)
    : options_(options),
      max_call_ms_(max_call_seconds * 1000),
      receive_(receive),
      queue_(queue),
      report_(report),
      endpoint_(options.settings, [report](const std::string& line) {
        if (report && Reportable(line)) report("IAX2 " + line);
      }) {}

Iax2Line::~Iax2Line() { Stop(); }

void Iax2Line::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

PlaceOutcome Iax2Line::Place(const std::string& number, const t30::CallSettings& settings,
                             CallLog& log, const std::atomic<bool>* stop, std::string& why) {
  if (!peer_) {
    why = "the IAX2 line has no peer to dial at";
    return PlaceOutcome::FAILED;
  }
  Request request{number, settings, &log, stop, false, PlaceOutcome::FAILED, {}};
  std::unique_lock lock(mutex_);
  // stop_ is set before Run takes mutex_ for its last block, so a request is either refused here
  // or answered there; without this test a late one would wait for ever.
  if (stop_ || request_ != nullptr) {
    why = "the IAX2 line is stopping";
    return PlaceOutcome::LINE_IN_USE;
  }
  request_ = &request;
  changed_.wait(lock, [&request] { return request.done; });
  why = request.why;
  return request.outcome;
}

void Iax2Line::Run() {
  iax2::Pacer pacer(iax2::MonotonicMs());
  auto receive = [this](std::span<const uint8_t> bytes, const iax2::Address& from) {
    endpoint_.Receive(bytes, from, iax2::MonotonicMs());
  };
  while (!stop_) {
    socket_->ReceiveUntil(pacer.Next(iax2::MonotonicMs()), receive);
    Step(iax2::MonotonicMs());
  }
  // The stop hangs up a call that is on.
  Step(iax2::MonotonicMs());
  // Incoming frames still reach the endpoint during this moment, and the flush after it sends
  // whatever they made it queue.
  socket_->ReceiveUntil(iax2::MonotonicMs() + LINGER_MS, receive);
  std::string error;
  iax2::Flush(endpoint_, *socket_, error);
  std::lock_guard lock(mutex_);
  // Covers a request that was never started as well as a placed call that has not reached Finish;
  // Place would otherwise never wake.
  if (request_ != nullptr) {
    request_->outcome = PlaceOutcome::LINE_IN_USE;
    request_->why = "the IAX2 line is stopping";
    request_->done = true;
    request_ = nullptr;
    changed_.notify_all();
  }
}

void Iax2Line::Step(uint32_t now) {
  endpoint_.Poll(now);
  // While a placed call is on, request_ is that call's own and neither branch touches it; Finish
  // answers it.
  if (!active_) {
    std::lock_guard lock(mutex_);
    if (request_ != nullptr && !stop_) StartPlaced(now);
  } else if (!active_->request) {
    // The board dialled while a call came in: its line is in use.
    std::lock_guard lock(mutex_);
    if (request_ != nullptr) {
      request_->outcome = PlaceOutcome::LINE_IN_USE;
      request_->why = "a call came in on the IAX2 line first";
      request_->done = true;
      request_ = nullptr;
      changed_.notify_all();
    }
  }
  // Worked out anew each step, so the line stops listening while a call is on, while the program's
  // queue is busy, or once a stop is asked for.
  bool free = !active_ && !stop_ && !queue_.Busy();
  endpoint_.Listen(options_.listen && receive_ != nullptr && free);
  if (!active_ && !stop_ && endpoint_.State() == iax2::CallState::RINGING && !endpoint_.Placed()) {
    StartAnswered(now);
  }
  if (active_) Exchange(now);
  std::string error;
  if (!iax2::Flush(endpoint_, *socket_, error)) Say("IAX2: " + error);
}

// Under mutex_, with request_ set.
void Iax2Line::StartPlaced(uint32_t now) {
  Request& request = *request_;
  auto finish = [&](PlaceOutcome outcome, const std::string& why) {
    request.outcome = outcome;
    request.why = why;
    request.done = true;
    request_ = nullptr;
    changed_.notify_all();
  };
  std::string error;
  // Made before dialling, so settings that T.30 refuses never ring the far end.
  auto call = t30::AudioCall::Create(request.settings, request.log->Observer(), error);
  if (!call) return finish(PlaceOutcome::FAILED, "the fax call cannot start: " + error);
  if (!endpoint_.Dial(*peer_, request.number, now, error)) {
    return finish(PlaceOutcome::FAILED, "cannot dial on the IAX2 line: " + error);
  }
  Say("dialling " + Quoted(request.number) + " at the IAX2 peer " + options_.settings.peer);
  active_ = std::make_unique<Active>();
  active_->call = std::move(call);
  active_->started_ms = now;
  // request_ stays set while the call runs, so a second Place is turned away until Finish clears
  // it.
  active_->request = &request;
}

// Uses receive_ without a null test: it relies on the endpoint ringing only while Step has it
// listen, which needs receive_ set.
void Iax2Line::StartAnswered(uint32_t now) {
  std::string from = "IAX2 caller " + Quoted(endpoint_.CallingNumber()) +
                     (endpoint_.CallingName().empty() ? "" : " " + Quoted(endpoint_.CallingName()));
  std::string error;
  std::optional<std::string> folder = receive_->inbox ? receive_->inbox->NewCall(error) : std::nullopt;
  if (!folder) {
    Say("cannot take the fax call from " + from + ": " + (receive_->inbox ? error : "no inbox"));
    endpoint_.Hangup(now);
    return;
  }
  t30::CallSettings settings = CallSettingsFor(
      receive_->line, t30::Role::ANSWERER,
      std::string(receive_->own_id.begin(), receive_->own_id.end()));
  settings.receive_folder = *folder;
  auto log = std::make_unique<CallLog>(t30::Role::ANSWERER, report_);
  auto call = t30::AudioCall::Create(settings, log->Observer(), error);
  if (!call) {
    Say("the fax call from " + from + " cannot start: " + error);
    endpoint_.Hangup(now);
    return;
  }
  // Answered only once the folder and the T.30 call exist; if either fails, the call is hung up
  // without being answered.
  endpoint_.Answer(now);
  Say("answered " + from + " for " + Quoted(endpoint_.CalledNumber()) + " on the IAX2 line; pages into " +
      *folder);
  active_ = std::make_unique<Active>();
  active_->call = std::move(call);
  active_->started_ms = now;
  active_->log = std::move(log);
  active_->incoming.caller = MakeStationId(endpoint_.CallingNumber());
  active_->incoming.from = from;
  active_->folder = *folder;
  active_->started = RecordTime();
}

void Iax2Line::Exchange(uint32_t now) {
  Active& active = *active_;
  t30::AudioCall& call = *active.call;
  bool stopping = stop_ || (active.request && active.request->stop && *active.request->stop);
  if (stopping) {
    Say("hanging up the IAX2 call: faxboard is stopping");
    call.Hangup();
    endpoint_.Hangup(now);
  } else if (endpoint_.State() == iax2::CallState::UP) {
    active.up = true;
    // Zeroed, so a step in which TakeVoice writes nothing feeds T.30 zeros rather than
    // indeterminate values.
    iax2::VoiceFrame in{}, out{};
    endpoint_.TakeVoice(in);
    call.Receive(in);
    call.Transmit(out);
    endpoint_.SendVoice(out);
    // Tested after SendVoice, so the last frame T.30 made is handed over before the hangup.
    if (call.Done()) {
      endpoint_.Hangup(now);
    } else if (now - active.started_ms > max_call_ms_) {
      // The time counts from started_ms, which for a placed call is the dialling: with 300 s
      // allowed and an answer after 20 s, 280 s are left. The unsigned subtraction survives a wrap
      // of the clock: from 4294967000 to 704 is 1000 ms.
      Say("the IAX2 call took longer than " + std::to_string(max_call_ms_ / 1000) +
          " s; hanging up");
      call.Hangup();
      endpoint_.Hangup(now);
    }
  } else if (!active.up && now - active.started_ms > ANSWER_WAIT_MS) {
    Say("no answer on the IAX2 line in " + std::to_string(ANSWER_WAIT_MS / 1000) + " s");
    endpoint_.Hangup(now);
  }
  if (endpoint_.State() == iax2::CallState::ENDED) {
    // The far end hung up with T.30 still under way: the call is cut.
    if (!call.Done()) call.Hangup();
    // Finish destroys what active and call refer to, so nothing may use them after it.
    Finish(now);
  }
}

void Iax2Line::Finish(uint32_t) {
  std::unique_ptr<Active> active = std::move(active_);
  const std::string& reason = endpoint_.EndReason();
  // Its last events heard and its last page file closed, before the log
  // goes back to its owner and the pages are read.
  active->call.reset();
  if (active->request) {
    std::lock_guard lock(mutex_);
    Request& request = *active->request;
    // up decides first: a call once answered is RAN even if it was cut short. One that never came
    // up is BUSY for the two reasons named here and NO_ANSWER for every other.
    request.outcome = active->up                                        ? PlaceOutcome::RAN
                      : reason == "busy" || reason == "congestion"      ? PlaceOutcome::BUSY
                                                                        : PlaceOutcome::NO_ANSWER;
    request.why = "the IAX2 call ended: " + reason;
    request.done = true;
    request_ = nullptr;
    changed_.notify_all();
    return;
  }
  Say("the IAX2 call from " + active->incoming.from + " ended: " + reason);
  KeepReceivedFax(active->folder, std::move(active->incoming), *active->log, true, active->started,
                  CallLine::IAX2, *receive_, queue_, report_);
}

}  // namespace qxfax::emulator
