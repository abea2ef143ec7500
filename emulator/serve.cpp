#include "emulator/serve.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/board.h"
#include "emulator/image.h"
#include "emulator/incoming.h"
#include "emulator/options.h"
#include "emulator/outbox.h"
#include "emulator/page_setter.h"
#include "emulator/peers.h"
#include "emulator/quoted.h"
#include "emulator/window.h"
#include "emulator/world_line.h"
#include "platform/linux/memory_image.h"

namespace qxfax::emulator {

namespace {

volatile sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

void CatchStops() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

std::string Beside(const std::string& path, const char* name) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return dir + "/" + name;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Polls the board until a stop is asked for. A short spin catches a program
// that answers at once; after it the loop sleeps, so that neither a waiting
// program nor a quiet board holds a core. Naps of 200 us in an exchange are
// well inside faxcmd's idle count of about 2 ms, so faxcmd's count, not the
// board, sets the pace; a board that has been quiet for a second naps
// longer, since nobody is then waiting on it by the millisecond.
// It stops too when the image was cut under the board.
void Serve(Board& board, const std::atomic<bool>& cut) {
  using namespace std::chrono;
  constexpr auto SPIN = microseconds(20);
  constexpr auto NAP = microseconds(200);
  constexpr auto QUIET_NAP = milliseconds(1);
  constexpr auto QUIET_AFTER = seconds(1);
  auto last_activity = Clock::now();
  while (stop_requested == 0 && !cut.load()) {
    auto now = Clock::now();
    if (board.Poll(now)) {
      last_activity = now;
      continue;
    }
    if (now - last_activity < SPIN) continue;
    auto nap = now - last_activity < QUIET_AFTER ? NAP : QUIET_NAP;
    if (auto due = board.NextDue(); due && *due - now < nap) {
      nap = duration_cast<microseconds>(*due - now);
    }
    if (nap > microseconds(0)) std::this_thread::sleep_for(nap);
  }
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

  std::string path = options.memory;
  if (path.empty()) path = host::MemoryImagePath();
  // Only the default image lives in a folder of ours; a path the user
  // named lies in a folder that is the user's business.
  const char* configured = std::getenv("QXFAX_MEMORY");
  bool default_path = options.memory.empty() && (configured == nullptr || *configured == '\0');
  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "faxboard: %s\n", Printable(what).c_str());
    return 1;
  };

  IncomingQueue queue;
  if (!options.incoming.empty()) {
    IncomingCall call;
    call.caller = options.remote_id.value_or(MakeStationId("UNKNOWN CALLER"));
    call.from = "the line (" + std::to_string(options.incoming.size()) + " stretches)";
    for (const auto& file : options.incoming) {
      std::vector<uint8_t> data;
      if (!ReadWhole(file, data)) return fail("cannot read " + file);
      call.stretches.push_back(std::move(data));
    }
    queue.Add(std::move(call));
  }

  std::string error;
  auto image = BoardImage::Open(path, default_path, options.segment, error);
  if (!image) return fail(error);

  char segment_text[8];
  std::snprintf(segment_text, sizeof segment_text, "%04x", options.segment);
  std::string prefix = std::string("faxboard ") + segment_text + ": ";
  Report report;
  if (!options.quiet) {
    report = [prefix](const std::string& line) {
      std::fprintf(stderr, "%s%s\n", prefix.c_str(), Printable(line).c_str());
    };
  }

  auto outbox = Outbox::Prepare(options.outbox.empty() ? Beside(path, "outbox") : options.outbox,
                                error);
  if (!outbox) return fail(error);
  PeerFolder peers(options.peers.empty() ? Beside(path, "peers") : options.peers);
  std::unique_ptr<PeerListener> listener;
  if (!options.number.empty()) {
    if (auto problem = peers.Prepare(); !problem.empty()) return fail(problem);
    listener = std::make_unique<PeerListener>(peers.SocketPath(options.number),
                                              options.board.station_id, queue, report);
    if (auto problem = listener->Start(); !problem.empty()) return fail(problem);
  }

  // The pages of each fax are set after its call, on the setter's thread;
  // it outlives the board, so that a fax sent just before the stop still
  // gets its pages.
  std::optional<PageSetter> setter;
  if (options.pages.Wanted()) {
    setter.emplace(options.pages, options.board.station_id, report);
    outbox->SetOnStored([&setter](const StoredDocument& stored) {
      if (stored.kind == "font") {
        setter->FontStored(stored.stem);
      } else {
        setter->FaxStored(stored.stem, stored.header, stored.started);
      }
    });
  }

  CatchStops();
  Window window(image->Window(), &image->Cut());
  bool cut = false;
  {
    WorldLine line(*outbox, peers, queue, options.board.station_id, options.remote_id, report);
    if (setter) {
      line.KeepPeerCopies(true);
      line.SetOnReset([&setter] { setter->Reset(); });
    }
    // COMMAND starts idle, so that whatever a board before this one left
    // there cannot hide the first code a program posts; the signature goes
    // last, when the board is ready to be found.
    window.Write(board::COMMAND, board::IDLE);
    Board emulated(window, line, options.board, report);
    window.CopyIn(board::SIGNATURE, board::SIGNATURE_TEXT);
    std::printf("ready %s %s\n", segment_text, path.c_str());
    std::fflush(stdout);
    if (report) report("serving at " + path + ", outbox " + outbox->Dir());

    Serve(emulated, image->Cut());

    // No program may find a board that is gone.
    cut = image->Cut().load();
    if (!cut) {
      const uint8_t wiped[board::SIGNATURE_LENGTH] = {};
      window.CopyIn(board::SIGNATURE, wiped);
      if (report) report("stopped; signature wiped");
    }
  }
  if (listener) listener->Stop();
  // Pages still waiting are set before faxboard goes.
  setter.reset();
  if (cut) {
    // The programs now see an empty bus where the board was; what is left
    // of the signature in the file goes too, and the file stays as short
    // as it was cut.
    image->WipeCutSignature();
    return fail("the memory image " + path + " was cut short under the board's window; stopped");
  }
  return 0;
}

}  // namespace qxfax::emulator
