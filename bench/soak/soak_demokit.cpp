// One demokit run: the board in this process, demokit a child on a
// pseudo-terminal of 80 x 25, keys typed into it, every byte it sends to the
// terminal kept and looked at afterwards. Drawn from its seed, driven
// against the board, then judged.
#include <signal.h>

#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "bench/soak/soak.h"
#include "bench/soak/soak_board.h"
#include "bench/soak/soak_drive.h"
#include "platform/linux/utf8.h"
#include "tests/support/process.h"

namespace qxfax::soak {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Returns what is wrong with the bytes a terminal got, or an empty text:
// anything but UTF-8, and the controls no screen of ours sends (an OSC, a
// bell), which would be the board's bytes passed on raw.
std::string TerminalProblem(const std::string& sent) {
  if (sent.find("\x1b]") != std::string::npos) return "an OSC sequence reached the terminal";
  if (sent.find('\a') != std::string::npos) return "a bell reached the terminal";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (!linux::DecodeUtf8(bytes, at)) return "bytes that are not UTF-8";
  }
  return {};
}

// A demokit run as its seed draws it.
struct DemokitCase {
  test::RandomPlaySettings play;
  std::optional<std::vector<uint8_t>> config;    // config.fax, when there is one
  std::optional<std::vector<uint8_t>> font;      // faxfont.1
  std::optional<std::vector<uint8_t>> document;  // testfax.doc
  std::string telephone;                         // its one argument
  Going going = Going::NONE;
  uint32_t goes_after = 0;  // the board's moves before it goes
  std::vector<Press> presses;
};

// Returns the run that dice draw for seed: the board's play and its way of
// going, the files, the number and the keys. The draws keep their order, so
// that a seed stays the run it was.
DemokitCase DrawDemokit(uint32_t seed, Dice& dice) {
  DemokitCase drawn;
  drawn.play.seed = seed;
  drawn.play.actions = 3 + dice.Below(15);  // a move a second in its exchanges
  // Looks come some ten thousand a second: silences of up to a few seconds,
  // a code of its own about every half second.
  drawn.play.long_silence = 2000 + dice.Below(20000);
  drawn.play.own_code_odds = 5000;
  drawn.play.closing_quiet = 30000;  // demokit looks again only after a second's Delay
  if (dice.Below(15) != 0) drawn.config = dice.Bytes(dice.Below(200));
  if (dice.Below(5) != 0) drawn.font = dice.Bytes(dice.Below(5000));
  if (dice.Below(6) != 0) drawn.document = dice.Bytes(dice.Below(6000));
  for (uint32_t n = dice.Below(8) == 0 ? 40 + dice.Below(40) : 1 + dice.Below(15); n > 0; --n) {
    drawn.telephone += static_cast<char>(1 + dice.Below(255));
  }
  uint32_t roll = dice.Below(100);
  if (roll < 8) drawn.going = Going::KILLED;
  else if (roll < 14) drawn.going = Going::CUT;
  drawn.goes_after = dice.Below(drawn.play.actions + 3);
  // A key at the prompt, a wander through the menu, a choice, perhaps Esc
  // in the middle of a reception.
  const char* moves[] = {"\x1b[A", "\x1b[B", "\x1bOB", "H", "P", "x", "\x1bx", "\x1bOP"};
  Clock::duration at = milliseconds(300 + dice.Below(1500));
  drawn.presses.push_back({at, moves[dice.Below(8)]});
  for (uint32_t n = dice.Below(5); n > 0; --n) {
    at += milliseconds(50 + dice.Below(300));
    drawn.presses.push_back({at, moves[dice.Below(8)]});
  }
  at += milliseconds(100 + dice.Below(300));
  drawn.presses.push_back({at, dice.Below(6) == 0 ? "\x1b" : "\r"});
  if (dice.Below(3) == 0) drawn.presses.push_back({at + milliseconds(dice.Below(6000)), "\x1b"});
  return drawn;
}

// Returns how program is started in dir on board's image as drawn: on a
// terminal of 80 x 25 of its own, with an environment of its own.
test::Process::Setup DemokitSetup(const std::string& program, const std::string& dir,
                                  const DemokitCase& drawn, const SoakBoard& board) {
  test::Process::Setup setup;
  setup.argv = {program, drawn.telephone};
  setup.env = {"QXFAX_MEMORY=" + board.Image(), "TERM=xterm-256color", "LANG=C.UTF-8",
               "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=1"};
  setup.env_only = true;
  setup.cwd = dir;
  setup.terminal_rows = 25;
  setup.terminal_columns = 80;
  return setup;
}

// Runs program in dir against board as drawn, typing its keys; once it has
// been quiet too long, Esc twice, then Ctrl-C. Returns what it saw; the
// program has ended.
Driven DriveDemokit(const std::string& program, const std::string& dir, const DemokitCase& drawn,
                    SoakBoard& board, Dice& dice) {
  Driven driven;
  auto started = Clock::now();
  test::Process demokit(DemokitSetup(program, dir, drawn, board));
  if (!demokit.Started()) {
    driven.stopped = "cannot start " + program;
    return driven;
  }
  Keyboard keyboard(demokit);
  Clock::time_point nudged{};
  std::string why;  // why the soak stops it; empty while it may go on
  for (;;) {
    auto now = Clock::now();
    board.Turn(drawn.going, drawn.goes_after);
    if (!keyboard.TypeDue(drawn.presses, started, now, why)) break;
    driven.said += demokit.ReadNow();
    if (demokit.Ended()) break;
    if (why = keyboard.ClosedYetRunning(now); !why.empty()) break;
    // A menu whose keys ran out waits for more, and a transmission to a
    // board that went waits for it for ever, as it always has: the user
    // then presses Esc, and at last Ctrl-C. The reset wait alone may take
    // 35 s of a board's codes.
    auto given = board.EndGiven();
    Clock::time_point last_key = started + drawn.presses.back().at;
    auto quiet_since = given != Clock::time_point{} && given > last_key ? given : last_key;
    if (now - quiet_since > seconds(45) &&
        (nudged == Clock::time_point{} || now - nudged > seconds(5))) {
      if (driven.nudges == 3) {
        why = "did not end, even after Esc and Ctrl-C";
        break;
      }
      if (driven.nudges < 2) {
        if (!keyboard.Type("\x1b", why)) break;
      } else {
        demokit.Signal(SIGINT);
      }
      ++driven.nudges;
      nudged = now;
      driven.user_stepped_in = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20 + dice.Below(200)));
  }
  if (!why.empty()) Stop(demokit, why, driven);
  driven.said += demokit.ReadAll();
  driven.status = demokit.Wait();
  driven.signal = demokit.EndSignal();
  return driven;
}

// Returns the outcome of a run that driven saw: a failure where demokit did
// not end by itself or by the user's keys, or its terminal got what no
// screen of ours sends. Keeps the terminal's bytes in dir.
Outcome JudgeDemokit(const std::string& dir, const SoakBoard& board, const Driven& driven) {
  const std::string& sent = driven.said;
  WriteFile(dir + "/terminal.bytes", {sent.begin(), sent.end()});
  Outcome outcome;
  outcome.user_stepped_in = driven.user_stepped_in;
  board.Tell(outcome);
  auto fail = [&](const std::string& why) {
    outcome.ok = false;
    outcome.why = why;
    return outcome;
  };
  if (!driven.stopped.empty()) return fail(driven.stopped);
  if (std::string report = SanitizerReport(sent); !report.empty()) return fail(report);
  if (std::string problem = TerminalProblem(sent); !problem.empty()) return fail(problem);
  bool interrupted = driven.signal == SIGINT && driven.nudges == 3;
  if (driven.signal != 0 && !interrupted) {
    return fail("ended by signal " + std::to_string(driven.signal));
  }
  if (driven.signal == 0 && driven.status != 0) {
    return fail("exit status " + std::to_string(driven.status));
  }
  // Ctrl-C is the way out only where a board went in the middle of a send.
  if (interrupted && board.Playing()) return fail("needed Ctrl-C with the board still there");
  outcome.ending = interrupted ? "Ctrl-C" : outcome.user_stepped_in ? "Esc" : "by itself";
  return outcome;
}

}  // namespace

Outcome RunDemokit(const std::string& program, const std::string& dir, uint32_t seed) {
  Dice dice(seed);
  DemokitCase drawn = DrawDemokit(seed, dice);
  SoakBoard board(dir, seed, drawn.play);
  if (!board.Ready()) return Failed("cannot make the image in " + dir);
  if (drawn.config) WriteFile(dir + "/config.fax", *drawn.config);
  if (drawn.font) WriteFile(dir + "/faxfont.1", *drawn.font);
  if (drawn.document) WriteFile(dir + "/testfax.doc", *drawn.document);
  Driven driven = DriveDemokit(program, dir, drawn, board, dice);
  return JudgeDemokit(dir, board, driven);
}

}  // namespace qxfax::soak
