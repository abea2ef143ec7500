// One faxcmd run: the board in this process, faxcmd a child with its
// standard input a pipe for keys, its output read as it comes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/soak/soak.h"
#include "bench/soak/soak_board.h"
#include "faxcmd/faxcmd.h"
#include "tests/support/faxcmd_output.h"

namespace qxfax::soak {

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;

}  // namespace

Outcome RunFaxcmd(const std::string& program, const std::string& dir, uint32_t seed) {
  Dice dice(seed);
  Outcome outcome;
  test::RandomPlaySettings play;
  play.seed = seed;
  play.actions = 3 + dice.Below(40);
  // Looks come some ten thousand a second: silences of up to a few seconds,
  // a code of its own about every half second.
  play.long_silence = 2000 + dice.Below(20000);
  play.own_code_odds = 5000;
  // Up to a few seconds of looks: demokit looks again only after a second's Delay.
  play.closing_quiet = 30000;
  SoakBoard board(dir, seed, play);
  if (!board.Ready()) return Failed("cannot make the image in " + dir);

  fs::create_directories(dir + "/drive/fax");
  if (dice.Below(20) != 0) WriteFile(dir + "/drive/fax/config.fax", dice.Bytes(dice.Below(200)));
  WriteFile(dir + "/letter.txt", dice.Bytes(dice.Below(12000)));
  const char* tails[][2] = {{"r", nullptr},
                            {"R", nullptr},
                            {"5551234", "letter.txt"},
                            {"5551234", "letter.txt"},
                            {"r", nullptr},
                            {"5551234", "missing.txt"},
                            {"x y", "z"}};
  const auto& args = tails[dice.Below(7)];
  std::vector<std::string> argv_text{program};
  for (const char* a : args) {
    if (a != nullptr) argv_text.push_back(a);
  }
  // How the board goes, if it does, and when.
  Going going = Going::NONE;
  uint32_t roll = dice.Below(1000);
  if (roll < 80) going = Going::KILLED;
  else if (roll < 140) going = Going::CUT;
  else if (roll < 145) going = Going::HUNG;  // the poll limit's two minutes
  auto started = Clock::now();
  uint32_t goes_after = dice.Below(play.actions + 3);  // moves
  // Keys now and then: Esc, a letter, Alt+X, an arrow.
  const char* keys[] = {"\x1b", "a", "\x1bx", "\x1b[A"};
  std::vector<std::pair<Clock::time_point, std::string>> presses;
  for (uint32_t n = dice.Below(3); n > 0; --n) {
    presses.push_back({started + milliseconds(dice.Below(4000)), keys[dice.Below(4)]});
  }

  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return Failed("pipe");
  std::string memory_env = "QXFAX_MEMORY=" + board.Image();
  std::string drive_env = "QXFAX_DRIVE=" + dir + "/drive";
  std::vector<std::string> env_text{memory_env, drive_env, "PATH=/usr/bin:/bin",
                                    "ASAN_OPTIONS=detect_leaks=1"};
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string errors = dir + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) return Failed("cannot start " + program);
  fcntl(out[0], F_SETFL, O_NONBLOCK);

  std::string output;
  int status = 0;
  bool ended = false;
  int nudges = 0;
  Clock::time_point nudged{};
  while (!ended) {
    auto now = Clock::now();
    if (board.Playing()) {
      if (going != Going::NONE && board.Play().Actions() >= goes_after) board.Go(going);
      board.Look();
    }
    for (auto& [at, key] : presses) {
      if (!key.empty() && now >= at) {
        if (write(in[1], key.data(), key.size()) < 0) {
        }
        key.clear();
      }
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    // A board that went leaves faxcmd's wait for a call waiting, as a gone
    // board always has: there the user presses Esc. Anything else must have
    // ended by itself.
    auto given = board.EndGiven();
    // A board gone while INIT awaits its answer leaves an empty bus, which
    // reads 0xFF: INIT itself, so only the poll limit ends that wait.
    const std::string init_waiting = "Command sent: init\t\tResponse: ";
    bool on_init = output.size() >= init_waiting.size() &&
                   output.compare(output.size() - init_waiting.size(), init_waiting.size(),
                                  init_waiting) == 0;
    bool poll_limit = going == Going::HUNG || on_init;
    auto patience = poll_limit ? seconds(150) : seconds(10);
    if (given != Clock::time_point{} && now - given > patience &&
        (nudged == Clock::time_point{} || now - nudged > seconds(5))) {
      if (nudges == 2) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        outcome = Failed(std::string("did not end, even after Esc; the board ") +
                         GoingWord(board.HowItWent()) + " after " +
                         std::to_string(board.Play().Actions()) + " moves" +
                         (board.Play().Closing() ? ", closing" : ""));
        break;
      }
      if (write(in[1], "\x1b", 1) < 0) {
      }
      ++nudges;
      nudged = now;
      outcome.user_stepped_in = true;
    }
    if (now - started > seconds(400)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      outcome = Failed("still running after 400 s");
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20 + dice.Below(200)));
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  close(in[1]);

  board.Tell(outcome);
  auto fail = [&](const std::string& why) {
    outcome.ok = false;
    outcome.why = why;
    WriteFile(dir + "/stdout.txt", {output.begin(), output.end()});
    return outcome;
  };
  if (!outcome.ok) return fail(outcome.why);
  if (!WIFEXITED(status)) return fail("ended by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != faxcmd::FAXCMD_EXIT_STATUS) {
    return fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  std::string rest = output;
  if (test::TakeTraceLines(rest) < 0) return fail("a line that is no trace line: " + output);
  if (!test::IsFinalMessage(rest)) {
    return fail("not one final message after the trace: \"" + rest + "\"");
  }
  outcome.ending = rest.substr(0, rest.find("\r\n"));
  std::string said = ReadFile(errors);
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

}  // namespace qxfax::soak
