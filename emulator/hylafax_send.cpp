/*
 * Sends a fax by way of a HylaFAX server: the blocks are first stored in the outbox copy, then set
 * as pages, submitted as one job and followed by polling until the job ends. Header and Block fill
 * the copy, and Run does all the rest, either inside Finish or on a thread that BeginFinish starts
 * and Finished asks after. The mutex guards only abandoned_ and taken_; result_ and copy_ pass
 * between the threads without it, so they are to be read only once the thread is joined.
 */
#include "emulator/hylafax_send.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "board/results.h"
#include "emulator/hylafax_result.h"
#include "emulator/quoted.h"
#include "hylafax/job.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

using Clock = std::chrono::steady_clock;

using linux::BaseName;

// These words go into both the report and the call's record; the "?" is for a value outside the
// enum.
std::string_view StateName(hylafax::JobState state) {
  using hylafax::JobState;
  switch (state) {
    case JobState::NONE: return "not made";
    case JobState::CREATED: return "made";
    case JobState::SUBMITTED: return "waiting for a modem";
    case JobState::RUNNING: return "on a modem";
    case JobState::DONE: return "done";
    case JobState::FAILED: return "failed";
  }
  return "?";
}

class HylafaxSend final : public FarEnd {
 public:
  HylafaxSend(std::string number, std::unique_ptr<StoredFax> copy,
              const HylafaxSendContext& context)
      : number_(std::move(number)), copy_(std::move(copy)), context_(context) {}
  ~HylafaxSend() override { Join(); }

  bool Header(std::span<const uint8_t> header) override {
    // Kept here as well, because Run hands the header to the pages' setter after the last block.
    header_.assign(header.begin(), header.end());
    return copy_->Header(header);
  }
  // The outbox's copy is what the pages are set from: a block it cannot
  // keep loses the call.
  bool Block(std::span<const uint8_t> block) override {
    if (copy_->Block(block)) return true;
    result_ = RESULT_NO_MEMORY;
    return false;
  }
  bool Finish() override { return Run(); }
  bool BeginFinish() override {
    thread_ = std::thread([this] {
      // Run is called without the lock, since Nap takes the same mutex, which is not recursive;
      // only the answer is stored under it.
      bool taken = Run();
      std::lock_guard lock(mutex_);
      taken_ = taken;
    });
    return true;
  }
  // Returns nothing while Run is still at work. Once there is an answer the thread is joined
  // before it is handed out, so the caller can read result_ without a lock.
  std::optional<bool> Finished() override {
    std::optional<bool> taken;
    {
      std::lock_guard lock(mutex_);
      taken = taken_;
    }
    if (taken) Join();
    return taken;
  }
  void Abandon(uint8_t result, const std::string& why) override {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, so that Nap either sees it before it sleeps or is woken by the
      // notify; without the lock the wake could fall between the two.
      abandoned_ = true;
    }
    woken_.notify_all();
    // At most the exchange under way: each waits a bounded time.
    Join();
    // Touched only after the join, as Run uses copy_ too. It is already empty when the job was
    // done, and a fax that went out is not marked as abandoned.
    if (copy_) copy_->Abandon(result, why);
    copy_.reset();
  }
  StationId RemoteId() const override { return MakeStationId(number_); }
  uint8_t FailureResult() const override { return result_; }

 private:
  void Say(const std::string& text) const { if (context_.report) context_.report(text); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for wait, or less when the call is abandoned or faxboard stops.
  // Returns whether the job is still to be followed.
  bool Nap(std::chrono::milliseconds wait);
  // Sets the pages, submits the job and follows it to its end. Returns
  // whether every page went; result_ says why not.
  bool Run();
  // Returns the client after a reconnection, or nullptr with error.
  std::unique_ptr<hylafax::Client> Reconnect(std::string& error) const {
    return ConnectToServer(context_.server, error);
  }
  // Writes how the job stood into the call's record, for instance "hylafax state: on a modem, 2 of
  // 5 pages sent". The job's id is left out when the server gave none, and the outcome is written
  // only for a job that ended.
  void KeepLines(const hylafax::Job& job, const hylafax::JobStatus& status) {
    std::string lines = "hylafax server: " + ServerName(context_.server) + "\n";
    if (!job.Id().empty()) lines += "hylafax job: " + job.Id() + "\n";
    lines += "hylafax state: " + std::string(StateName(status.state)) + ", " +
             std::to_string(status.pages_sent) + " of " + std::to_string(status.pages_total) +
             " pages sent\n";
    if (!status.text.empty()) lines += "hylafax status: " + Quoted(status.text) + "\n";
    if (status.state == hylafax::JobState::DONE || status.state == hylafax::JobState::FAILED) {
      lines += "hylafax outcome: " + std::string(hylafax::OutcomeName(status.outcome)) + "\n";
    }
    copy_->SetCallLines(lines);
  }

  std::string number_;
  std::unique_ptr<StoredFax> copy_;
  // A copy: each window that dials on the line gives its own pages and TSI.
  const HylafaxSendContext context_;
  std::vector<uint8_t> header_;
  // Holds until a step that fails sets its own result.
  uint8_t result_ = board::RESULT_PHASE_D;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool abandoned_ = false;
  // Empty until the thread's Run has returned, then its answer.
  std::optional<bool> taken_;
};

// Sleeps in slices and looks at both flags before each: a wait of 120 ms is slept as 50, 50 and
// 20. The time is read again after each wake, so a spurious one does not cut the wait short. A
// call already given up returns false at once.
bool HylafaxSend::Nap(std::chrono::milliseconds wait) {
  // The stop is a flag a signal handler sets: looked at every 50 ms.
  auto until = Clock::now() + wait;
  std::unique_lock lock(mutex_);
  while (!abandoned_ && !(context_.stop && context_.stop->load())) {
    auto now = Clock::now();
    if (now >= until) return true;
    woken_.wait_for(lock, std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
  }
  return false;
}

bool HylafaxSend::Run() {
  std::string error;
  std::optional<SentSet> set;
  if (context_.set_pages) {
    set = context_.set_pages(copy_->Stem(), header_, copy_->Started(), SentStretch{}, error);
  } else {
    error = "nothing sets pages on this board";
  }
  if (!set) {
    Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the job: " + error);
    result_ = board::RESULT_PAGE_ERROR;
    return false;
  }
  const std::string server = ServerName(context_.server);
  const unsigned pages = set->pages;
  Say("set " + BaseName(set->tiff) + " as " + std::to_string(pages) +
      (pages == 1 ? " page" : " pages") + "; the job goes to the HylaFAX server " + server);

  hylafax::Job job;
  hylafax::JobStatus status;
  // The way out for each failure from here to the job's end. The state is taken from the job
  // itself, as status may be older or never filled; the page counts stay those of the last good
  // poll.
  auto fail = [&](uint8_t result, const std::string& why) {
    Say(why + ": the fax did not go");
    status.state = job.State();
    KeepLines(job, status);
    result_ = result;
    return false;
  };
  std::unique_ptr<hylafax::Client> client = ConnectToServer(context_.server, error);
  if (!client) {
    // How far the job came picks the result: not made or only made gives No Dial Tone, anything
    // later a phase D failure.
    return fail(HylafaxServerResult(job.State()), "the HylaFAX server " + server + ": " + error);
  }
  // The station id may be padded with blanks, which the loop below cuts from the end: "5551234  "
  // becomes "5551234", and an id of blanks alone becomes an empty TSI.
  hylafax::JobRequest request{set->tiff, number_, context_.fine,
                              std::string(context_.own_id.begin(), context_.own_id.end()),
                              context_.modem};
  while (!request.tsi.empty() && request.tsi.back() == ' ') request.tsi.pop_back();
  if (!job.Submit(*client, request, error)) {
    return fail(HylafaxServerResult(job.State()),
                "the HylaFAX server " + server + " took no job for " + Quoted(number_) + ": " +
                    error);
  }
  Say("HylaFAX job " + job.Id() + " on " + server + " dials " + Quoted(number_));

  // Counted from the submission, so the time spent setting pages and connecting is not part of it.
  auto deadline = Clock::now() + context_.longest;
  hylafax::JobState seen = job.State();
  unsigned seen_pages = 0;
  for (;;) {
    // The wait comes before the poll, so the first question is asked one poll_every after the
    // submission.
    if (!Nap(context_.poll_every)) {
      // Given up here: a job left on the server would still dial the
      // number, and the program may send the fax again.
      std::string why;
      if (!job.Kill(*client, why)) {
        return fail(board::RESULT_PHASE_D, "job " + job.Id() +
                                               " was left to the HylaFAX server as it stood: "
                                               "killing it failed: " + why);
      }
      return fail(board::RESULT_PHASE_D, "job " + job.Id() + " was killed on the HylaFAX server");
    }
    std::optional<hylafax::JobStatus> polled = job.Poll(*client, error);
    if (!polled) {
      // A server that restarted, or a connection that a firewall dropped,
      // is worth one new session; a server that answers badly twice is not.
      client->Quit();
      // Kept apart from error, so that when no new session can be had the report gives the reason
      // the poll failed; only a second poll that fails replaces it. The job keeps its id, so the
      // new session can go on with it, and each later poll that fails gets a new session of its
      // own.
      std::string again;
      client = Reconnect(again);
      if (client) polled = job.Poll(*client, again);
      if (!polled) {
        if (client) error = again;
        return fail(HylafaxServerResult(job.State()),
                    "lost the HylaFAX server " + server + " during job " + job.Id() + ": " +
                        error);
      }
    }
    status = *polled;
    // Reported only on a change of state or page count, or a long job would fill the report with
    // the same line at every poll.
    if (status.state != seen || status.pages_sent != seen_pages) {
      seen = status.state;
      seen_pages = status.pages_sent;
      Say("job " + job.Id() + " " + std::string(StateName(status.state)) + ", " +
          std::to_string(status.pages_sent) + " of " + std::to_string(status.pages_total) +
          " pages sent" + (status.text.empty() ? "" : ": " + Quoted(status.text)));
    }
    if (status.state == hylafax::JobState::DONE || status.state == hylafax::JobState::FAILED) {
      break;
    }
    // Looked at after the poll, so a job that ended just past the deadline still counts with its
    // real outcome. STOPPED gives No Carrier.
    if (Clock::now() >= deadline) {
      return fail(HylafaxResult(hylafax::Outcome::STOPPED),
                  "job " + job.Id() + " did not end in " +
                      std::to_string(context_.longest.count()) + " s");
    }
  }
  client->Quit();
  KeepLines(job, status);
  if (status.state == hylafax::JobState::DONE) {
    // A record that cannot be finished does not make the call fail: the pages were sent, and a
    // failure could have the program send them again. Emptying copy_ tells Abandon that nothing is
    // left to close.
    bool kept = copy_->Finish();
    copy_.reset();
    if (!kept) Say("the outbox could not finish its record of the fax; it went out all the same");
    return true;
  }
  // copy_ is kept on this path, so that Abandon can still close it with the result and the reason.
  result_ = HylafaxResult(status.outcome);
  Say("job " + job.Id() + " failed (" + std::string(hylafax::OutcomeName(status.outcome)) + ")");
  return false;
}

}  // namespace

std::string ServerName(const hylafax::ServerSettings& server) {
  return server.host + ":" + std::to_string(server.port);
}

std::unique_ptr<hylafax::Client> ConnectToServer(const hylafax::ServerSettings& server,
                                                 std::string& error) {
  auto client = hylafax::Client::Connect(server, error);
  // A client that connected but could not log in is dropped, so a caller gets either a session
  // ready for jobs or nullptr with error.
  if (client && !client->Login(error)) client.reset();
  return client;
}

std::unique_ptr<FarEnd> MakeHylafaxSend(std::string number, std::unique_ptr<StoredFax> copy,
                                        const HylafaxSendContext& context) {
  return std::make_unique<HylafaxSend>(std::move(number), std::move(copy), context);
}

}  // namespace qxfax::emulator
