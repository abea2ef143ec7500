// One demokit run: the board in this process, demokit a child on a
// pseudo-terminal of 80 x 25, keys typed into it, every byte it sends to the
// terminal kept and looked at afterwards.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/soak/soak.h"
#include "bench/soak/soak_board.h"

namespace qxfax::soak {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Returns what is wrong with the bytes a terminal got, or an empty text:
// anything but UTF-8, and the controls no screen of ours sends (an OSC, a
// bell), which would be the board's bytes passed on raw.
std::string TerminalProblem(const std::string& sent) {
  if (sent.find("\x1b]") != std::string::npos) return "an OSC sequence reached the terminal";
  if (sent.find('\a') != std::string::npos) return "a bell reached the terminal";
  for (std::size_t i = 0; i < sent.size();) {
    auto lead = static_cast<uint8_t>(sent[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > sent.size()) return "bytes that are not UTF-8";
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(sent[i + k]) & 0xC0) != 0x80) return "bytes that are not UTF-8";
    }
    i += length;
  }
  return {};
}

}  // namespace

Outcome RunDemokit(const std::string& program, const std::string& dir, uint32_t seed) {
  Dice dice(seed);
  Outcome outcome;
  test::RandomPlaySettings play;
  play.seed = seed;
  play.actions = 3 + dice.Below(15);  // a move a second in its exchanges
  // Looks come some ten thousand a second: silences of up to a few seconds,
  // a code of its own about every half second.
  play.long_silence = 2000 + dice.Below(20000);
  play.own_code_odds = 5000;
  play.closing_quiet = 30000;  // demokit looks again only after a second's Delay
  SoakBoard board(dir, seed, play);
  if (!board.Ready()) return Failed("cannot make the image in " + dir);

  if (dice.Below(15) != 0) WriteFile(dir + "/config.fax", dice.Bytes(dice.Below(200)));
  if (dice.Below(5) != 0) WriteFile(dir + "/faxfont.1", dice.Bytes(dice.Below(5000)));
  if (dice.Below(6) != 0) WriteFile(dir + "/testfax.doc", dice.Bytes(dice.Below(6000)));
  std::string telephone;
  for (uint32_t n = dice.Below(8) == 0 ? 40 + dice.Below(40) : 1 + dice.Below(15); n > 0; --n) {
    telephone += static_cast<char>(1 + dice.Below(255));
  }
  Going going = Going::NONE;
  uint32_t roll = dice.Below(100);
  if (roll < 8) going = Going::KILLED;
  else if (roll < 14) going = Going::CUT;
  auto started = Clock::now();
  uint32_t goes_after = dice.Below(play.actions + 3);  // moves
  // A key at the prompt, a wander through the menu, a choice, perhaps Esc
  // in the middle of a reception.
  const char* moves[] = {"\x1b[A", "\x1b[B", "\x1bOB", "H", "P", "x", "\x1bx", "\x1bOP"};
  std::vector<std::pair<Clock::time_point, std::string>> presses;
  auto at = started + milliseconds(300 + dice.Below(1500));
  presses.push_back({at, moves[dice.Below(8)]});
  for (uint32_t n = dice.Below(5); n > 0; --n) {
    presses.push_back({at += milliseconds(50 + dice.Below(300)), moves[dice.Below(8)]});
  }
  presses.push_back(
      {at += milliseconds(100 + dice.Below(300)), dice.Below(6) == 0 ? "\x1b" : "\r"});
  if (dice.Below(3) == 0) presses.push_back({at + milliseconds(dice.Below(6000)), "\x1b"});

  // Everything the child needs is made before the fork: other runs go on in
  // other threads, so the child may do no more than chdir and exec.
  std::vector<std::string> env_text{"QXFAX_MEMORY=" + board.Image(), "TERM=xterm-256color",
                                    "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                    "ASAN_OPTIONS=detect_leaks=1"};
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program_text = program;
  char* argv[] = {program_text.data(), telephone.data(), nullptr};
  winsize size{25, 80, 0, 0};
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return Failed("forkpty");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  fcntl(terminal, F_SETFL, O_NONBLOCK);

  std::string sent;
  int status = 0;
  int nudges = 0;
  Clock::time_point nudged{};
  for (;;) {
    auto now = Clock::now();
    if (board.Playing()) {
      if (going != Going::NONE && board.Play().Actions() >= goes_after) board.Go(going);
      board.Look();
    }
    for (auto& [when, key] : presses) {
      if (!key.empty() && now >= when) {
        if (write(terminal, key.data(), key.size()) < 0) {
        }
        key.clear();
      }
    }
    char buffer[8192];
    ssize_t n;
    while ((n = read(terminal, buffer, sizeof buffer)) > 0) {
      sent.append(buffer, static_cast<std::size_t>(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    // A menu whose keys ran out waits for more, and a transmission to a
    // board that went waits for it for ever, as it always has: the user
    // then presses Esc, and at last Ctrl-C. The reset wait alone may take
    // 35 s of a board's codes.
    auto given = board.EndGiven();
    Clock::time_point last_key = presses.back().first;
    auto quiet_since = given != Clock::time_point{} && given > last_key ? given : last_key;
    if (now - quiet_since > seconds(45) &&
        (nudged == Clock::time_point{} || now - nudged > seconds(5))) {
      if (nudges == 3) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        outcome = Failed("did not end, even after Esc and Ctrl-C");
        break;
      }
      if (nudges < 2) {
        if (write(terminal, "\x1b", 1) < 0) {
        }
      } else {
        kill(pid, SIGINT);
      }
      ++nudges;
      nudged = now;
      outcome.user_stepped_in = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20 + dice.Below(200)));
  }
  char buffer[8192];
  ssize_t n;
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) {
    sent.append(buffer, static_cast<std::size_t>(n));
  }
  close(terminal);
  WriteFile(dir + "/terminal.bytes", {sent.begin(), sent.end()});

  board.Tell(outcome);
  auto fail = [&](const std::string& why) {
    outcome.ok = false;
    outcome.why = why;
    return outcome;
  };
  if (!outcome.ok) return fail(outcome.why);
  if (std::string report = SanitizerReport(sent); !report.empty()) return fail(report);
  if (std::string problem = TerminalProblem(sent); !problem.empty()) return fail(problem);
  bool interrupted = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT && nudges == 3;
  if (WIFSIGNALED(status) && !interrupted) {
    return fail("ended by signal " + std::to_string(WTERMSIG(status)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  // Ctrl-C is the way out only where a board went in the middle of a send.
  if (interrupted && board.Playing()) return fail("needed Ctrl-C with the board still there");
  outcome.ending = interrupted ? "Ctrl-C" : outcome.user_stepped_in ? "Esc" : "by itself";
  return outcome;
}

}  // namespace qxfax::soak
