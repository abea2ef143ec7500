// One faxcmd run: the board in this process, faxcmd a child with its
// standard input a pipe for keys, its output read as it comes. Drawn from
// its seed, driven against the board, then judged.
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "bench/soak/soak.h"
#include "bench/soak/soak_board.h"
#include "bench/soak/soak_drive.h"
#include "faxcmd/faxcmd.h"
#include "platform/linux/file_io.h"
#include "tests/support/faxcmd_output.h"
#include "tests/support/process.h"

namespace qxfax::soak {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A faxcmd run as its seed draws it.
struct FaxcmdCase {
  test::RandomPlaySettings play;
  std::optional<std::vector<uint8_t>> config;  // drive/fax/config.fax, when there is one
  std::vector<uint8_t> letter;                 // letter.txt
  std::vector<std::string> args;               // after the program's name
  Going going = Going::NONE;
  uint32_t goes_after = 0;  // the board's moves before it goes
  std::vector<Press> presses;
};

// Returns the run that dice draw for seed: the board's play and its way of
// going, the files, the command line and the keys. The draws keep their
// order, so that a seed stays the run it was.
FaxcmdCase DrawFaxcmd(uint32_t seed, Dice& dice) {
  FaxcmdCase drawn;
  drawn.play.seed = seed;
  drawn.play.actions = 3 + dice.Below(40);
  // Looks come some ten thousand a second: silences of up to a few seconds,
  // a code of its own about every half second.
  drawn.play.long_silence = 2000 + dice.Below(20000);
  drawn.play.own_code_odds = 5000;
  // Up to a few seconds of looks: demokit looks again only after a second's Delay.
  drawn.play.closing_quiet = 30000;
  if (dice.Below(20) != 0) drawn.config = dice.Bytes(dice.Below(200));
  drawn.letter = dice.Bytes(dice.Below(12000));
  const char* tails[][2] = {{"r", nullptr},
                            {"R", nullptr},
                            {"5551234", "letter.txt"},
                            {"5551234", "letter.txt"},
                            {"r", nullptr},
                            {"5551234", "missing.txt"},
                            {"x y", "z"}};
  for (const char* a : tails[dice.Below(7)]) {
    if (a != nullptr) drawn.args.push_back(a);
  }
  // How the board goes, if it does, and when.
  uint32_t roll = dice.Below(1000);
  if (roll < 80) drawn.going = Going::KILLED;
  else if (roll < 140) drawn.going = Going::CUT;
  else if (roll < 145) drawn.going = Going::HUNG;  // the poll limit's two minutes
  drawn.goes_after = dice.Below(drawn.play.actions + 3);
  // Keys now and then: Esc, a letter, Alt+X, an arrow.
  const char* keys[] = {"\x1b", "a", "\x1bx", "\x1b[A"};
  for (uint32_t n = dice.Below(3); n > 0; --n) {
    Clock::duration at = milliseconds(dice.Below(4000));
    drawn.presses.push_back({at, keys[dice.Below(4)]});
  }
  return drawn;
}

// Returns how long faxcmd may wait after the board gave the run its end
// before the user presses Esc. A board that went leaves faxcmd's wait for a
// call waiting, as a gone board always has: there the user presses Esc.
// Anything else must have ended by itself.
Clock::duration Patience(const FaxcmdCase& drawn, const std::string& output) {
  // A board gone while INIT awaits its answer leaves an empty bus, which
  // reads 0xFF: INIT itself, so only the poll limit ends that wait.
  const std::string init_waiting = "Command sent: init\t\tResponse: ";
  bool on_init = output.size() >= init_waiting.size() &&
                 output.compare(output.size() - init_waiting.size(), init_waiting.size(),
                                init_waiting) == 0;
  return drawn.going == Going::HUNG || on_init ? seconds(150) : seconds(10);
}

// Returns how program is started in dir on board's image as drawn: its
// keys on a pipe, its standard error kept in stderr.txt, an environment of
// its own.
test::Process::Setup FaxcmdSetup(const std::string& program, const std::string& dir,
                                 const FaxcmdCase& drawn, const SoakBoard& board) {
  test::Process::Setup setup;
  setup.argv = {program};
  setup.argv.insert(setup.argv.end(), drawn.args.begin(), drawn.args.end());
  setup.env = {"QXFAX_MEMORY=" + board.Image(), "QXFAX_DRIVE=" + dir + "/drive",
               "PATH=/usr/bin:/bin", "ASAN_OPTIONS=detect_leaks=1"};
  setup.env_only = true;
  setup.cwd = dir;
  setup.stderr_path = dir + "/stderr.txt";
  return setup;
}

// Runs program in dir against board as drawn, typing its keys and Esc when
// it waits past its patience. Returns what it saw; the program has ended.
Driven DriveFaxcmd(const std::string& program, const std::string& dir, const FaxcmdCase& drawn,
                   SoakBoard& board, Dice& dice) {
  Driven driven;
  auto started = Clock::now();
  test::Process faxcmd(FaxcmdSetup(program, dir, drawn, board));
  if (!faxcmd.Started()) {
    driven.stopped = "cannot start " + program;
    return driven;
  }
  Keyboard keyboard(faxcmd);
  Clock::time_point nudged{};
  std::string why;  // why the soak stops it; empty while it may go on
  for (;;) {
    auto now = Clock::now();
    board.Turn(drawn.going, drawn.goes_after);
    if (!keyboard.TypeDue(drawn.presses, started, now, why)) break;
    driven.said += faxcmd.ReadNow();
    if (faxcmd.Ended()) break;
    if (why = keyboard.ClosedYetRunning(now); !why.empty()) break;
    auto given = board.EndGiven();
    if (given != Clock::time_point{} && now - given > Patience(drawn, driven.said) &&
        (nudged == Clock::time_point{} || now - nudged > seconds(5))) {
      if (driven.nudges == 2) {
        why = std::string("did not end, even after Esc; the board ") +
              GoingWord(board.HowItWent()) + " after " + std::to_string(board.Play().Actions()) +
              " moves" + (board.Play().Closing() ? ", closing" : "");
        break;
      }
      if (!keyboard.Type("\x1b", why)) break;
      ++driven.nudges;
      nudged = now;
      driven.user_stepped_in = true;
    }
    if (now - started > seconds(400)) {
      why = "still running after 400 s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20 + dice.Below(200)));
  }
  if (!why.empty()) Stop(faxcmd, why, driven);
  driven.said += faxcmd.ReadAll();
  driven.status = faxcmd.Wait();
  driven.signal = faxcmd.EndSignal();
  return driven;
}

// Returns the outcome of a run that driven saw: a failure where faxcmd's
// exit, its output, its standard error or the files it kept are wrong.
Outcome JudgeFaxcmd(const std::string& dir, const SoakBoard& board, const Driven& driven) {
  Outcome outcome;
  outcome.user_stepped_in = driven.user_stepped_in;
  board.Tell(outcome);
  const std::string& output = driven.said;
  auto fail = [&](const std::string& why) {
    outcome.ok = false;
    outcome.why = why;
    WriteFile(dir + "/stdout.txt", {output.begin(), output.end()});
    return outcome;
  };
  if (!driven.stopped.empty()) return fail(driven.stopped);
  if (driven.signal != 0) return fail("ended by signal " + std::to_string(driven.signal));
  if (driven.status != faxcmd::FAXCMD_EXIT_STATUS) {
    return fail("exit status " + std::to_string(driven.status));
  }
  std::string rest = output;
  if (test::TakeTraceLines(rest) < 0) return fail("a line that is no trace line: " + output);
  if (!test::IsFinalMessage(rest)) {
    return fail("not one final message after the trace: \"" + rest + "\"");
  }
  outcome.ending = rest.substr(0, rest.find("\r\n"));
  std::string unread;
  auto stderr_bytes = linux::ReadFile(dir + "/stderr.txt", {}, unread);
  if (!stderr_bytes) return fail("its standard error: " + unread);
  std::string said(stderr_bytes->begin(), stderr_bytes->end());
  if (std::string report = SanitizerReport(said); !report.empty()) return fail(report);
  std::size_t start = 0;
  while (start < said.size()) {
    std::size_t end = said.find('\n', start);
    if (said.compare(start, 8, "faxcmd: ") != 0) return fail("standard error: " + said);
    start = end == std::string::npos ? said.size() : end + 1;
  }
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir + "/drive/fax")) {
    files += entry.path().filename().string().rfind("receive.", 0) == 0;
  }
  if (files > board.Play().EopsWritten() + 1u) {
    return fail(std::to_string(files) + " files for " + std::to_string(board.Play().EopsWritten()) +
                " EOPs");
  }
  return outcome;
}

}  // namespace

Outcome RunFaxcmd(const std::string& program, const std::string& dir, uint32_t seed) {
  Dice dice(seed);
  FaxcmdCase drawn = DrawFaxcmd(seed, dice);
  SoakBoard board(dir, seed, drawn.play);
  if (!board.Ready()) return Failed("cannot make the image in " + dir);
  fs::create_directories(dir + "/drive/fax");
  if (drawn.config) WriteFile(dir + "/drive/fax/config.fax", *drawn.config);
  WriteFile(dir + "/letter.txt", drawn.letter);
  Driven driven = DriveFaxcmd(program, dir, drawn, board, dice);
  return JudgeFaxcmd(dir, board, driven);
}

}  // namespace qxfax::soak
