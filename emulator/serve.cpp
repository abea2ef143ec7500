#include "emulator/serve.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/background.h"
#include "emulator/board.h"
#include "emulator/options.h"
#include "emulator/quoted.h"
#include "emulator/relay_links.h"
#include "emulator/serve_loop.h"
#include "emulator/setup.h"
#include "emulator/window.h"
#include "emulator/world_line.h"

namespace qxfax::emulator {

namespace {

// Lock-free atomics are safe in a signal handler. The flag ends the poll
// loop and any call to a peer; the count tells a second stop from the
// first.
std::atomic<bool> stop_requested = false;
std::atomic<unsigned> stops = 0;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

void RequestStop(int) {
  stop_requested = true;
  ++stops;
}

void CatchStops() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// Returns the line that tells a stopping board's user what it still does.
std::string StoppingLine(const PageSetter::Outstanding& left) {
  std::string what;
  if (!left.fax.empty()) {
    unsigned remaining = left.pages - std::min(left.done, left.pages);
    what = left.pages == 0 ? "the pages of " + left.fax + " (still counting them)"
           : remaining == 1 ? "the last page of " + left.fax
                            : "the last " + std::to_string(remaining) + " pages of " + left.fax;
  }
  if (left.waiting > 0) {
    std::string more = std::to_string(left.waiting) + (left.fax.empty() ? " " : " more ") +
                       (left.waiting == 1 ? "fax" : "faxes");
    what = what.empty() ? "the pages of " + more : what + " and of " + more;
  }
  return "stopping: setting " + what + " first; stop again to give them up";
}

// Sets the pages still waiting before faxboard goes, as a stop promises;
// a stop while they are set (SIGINT or SIGTERM again) gives them up.
void FinishPages(PageSetter& setter, const Report& report) {
  unsigned seen = stops.load();
  if (auto left = setter.Left(); left && report) report(StoppingLine(*left));
  bool given_up = false;
  while (!setter.DrainFor(std::chrono::milliseconds(50))) {
    if (!given_up && stops.load() != seen) {
      given_up = true;
      setter.GiveUp();
    }
  }
}

// Serves the windows of the relays in DOS, one a --relay, until a stop:
// the same line, outbox and pages as on a memory image, a Board made
// afresh for each connection. Returns the exit status.
int ServeRelayedWindow(const EmulatorOptions& options, Setup& setup, int ready_fd) {
  const Report& report = setup.report;
  std::optional<PageSetter>& setter = setup.setter;
  std::string error;
  auto windows = RelayWindows::Make(options, setup, error);
  if (!windows) {
    std::fprintf(stderr, "faxboard: %s\n", Printable(error).c_str());
    return 1;
  }
  CatchStops();
  if (setup.hylafax) setup.hylafax->SendContext().stop = &stop_requested;
  std::string ready = "ready " + setup.segment_text + " " + windows->Names() + "\n";
  std::fputs(ready.c_str(), stdout);
  std::fflush(stdout);
  TellReady(ready_fd, ready.c_str());
  if (report) report("relaying from " + windows->Names() + ", outbox " + setup.outbox->Dir());
  windows->Serve(stop_requested);
  if (setup.listener) setup.listener->Stop();
  if (setup.iax2) setup.iax2->Stop();
  if (setter) FinishPages(*setter, report);
  for (PageSetter* own : windows->OwnSetters()) FinishPages(*own, report);
  windows.reset();
  setter.reset();
  return 0;
}

}  // namespace

int FaxboardMain(int argc, const char* const* argv) {
  EmulatorOptions options;
  std::string message;
  switch (ParseOptions(argc, argv, options, message)) {
    case ParseOutcome::DONE:
      std::fputs(message.c_str(), stdout);
      return 0;
    case ParseOutcome::BAD:
      std::fputs(message.c_str(), stderr);
      return 2;
    case ParseOutcome::RUN:
      break;
  }

  int ready_fd = -1;
  if (options.background) {
    int status = Background(ready_fd);
    if (status >= 0) return status;
  }

  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "faxboard: %s\n", Printable(what).c_str());
    return 1;
  };
  std::string error;
  std::unique_ptr<Setup> setup = SetUp(options, error);
  if (!setup) return fail(error);
  if (setup->relay) return ServeRelayedWindow(options, *setup, ready_fd);
  const std::string& path = setup->path;
  const Report& report = setup->report;
  BoardImage& image = *setup->image;
  std::optional<PageSetter>& setter = setup->setter;

  CatchStops();
  Window window(image.Window(), &image.Cut());
  bool cut = false;
  {
    WorldLine line(*setup->outbox, *setup->peers, setup->queue, options.board.station_id,
                   options.remote_id, report, &stop_requested);
    if (setter) {
      line.KeepPeerCopies(true);
      line.SetOnReset([&setter] { setter->Reset(); });
    }
    setup->fax_send.stop = &stop_requested;
    if (options.line.kind != LineKind::BYTES) line.SetFaxLine(&setup->fax_send);
    line.SetIax2Line(setup->iax2.get());
    line.SetHylafaxLine(setup->hylafax.get());
    if (setup->hylafax) setup->hylafax->SendContext().stop = &stop_requested;
    // COMMAND starts idle, so that whatever a board before this one left
    // there cannot hide the first code a program posts; the signature goes
    // last, when the board is ready to be found.
    window.Write(board::COMMAND, board::IDLE);
    Board emulated(window, line, options.board, report);
    window.CopyIn(board::SIGNATURE, board::SIGNATURE_TEXT);
    std::string ready = "ready " + setup->segment_text + " " + path + "\n";
    std::fputs(ready.c_str(), stdout);
    std::fflush(stdout);
    TellReady(ready_fd, ready.c_str());
    if (report) report("serving at " + path + ", outbox " + setup->outbox->Dir());

    // The board sleeps on its wake-up word between looks; the programs
    // bump it after each post (emulator/serve_loop.h).
    linux::WakeWait wake(image.WakeWord());
    ServeBoard(emulated, wake, ServeRhythm(), stop_requested, image.Cut());

    // No program may find a board that is gone.
    cut = image.Cut().load();
    if (!cut) {
      const uint8_t wiped[board::SIGNATURE_LENGTH] = {};
      window.CopyIn(board::SIGNATURE, wiped);
      if (report) report("stopped; signature wiped");
    }
  }
  if (setup->listener) setup->listener->Stop();
  if (setup->iax2) setup->iax2->Stop();
  // Pages still waiting are set before faxboard goes.
  if (setter) FinishPages(*setter, report);
  setter.reset();
  if (cut) {
    // The programs now see an empty bus where the board was; what is left
    // of the signature in the file goes too, and the file stays as short
    // as it was cut.
    image.WipeCutSignature();
    return fail("the memory image " + path + " was cut short under the board's window; stopped");
  }
  return 0;
}

}  // namespace qxfax::emulator
