/*
 * Runs outside programs as child processes and drives an IAX2 endpoint with a T.30 audio call
 * against them over the loopback address. Child forks a program into a process group of its own
 * and keeps its PID until it has been reaped. StartIaxModem writes a configuration, starts
 * iaxmodem and waits for its pty. RunLine then carries voice between endpoint and call in a single
 * loop, until both have ended or the time is up.
 */
#include "tests/interop/interop_fixture.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "iax2/udp_line.h"

namespace qxfax::test {
namespace {

using Clock = std::chrono::steady_clock;

// A process asked to stop gets this long before it is killed.
constexpr auto STOP_GRACE = std::chrono::seconds(3);
// iaxmodem makes its pty within a moment of starting.
constexpr auto MODEM_START = std::chrono::seconds(10);

}  // namespace

bool Child::Start(const std::vector<std::string>& argv, const std::string& folder,
                  const std::string& log, std::string& error) {
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the exec; execvp wants them non-const and
  // ended by a null pointer.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    error = "cannot fork";
    return false;
  }
  if (pid_ == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int none = open("/dev/null", O_RDONLY);
    // The log is opened before the chdir, so a relative log path counts from the test's own
    // working directory. _exit leaves without running the exit handlers or flushing the stdio
    // buffers copied from the test.
    if (out < 0 || none < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(none, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Its own process group, so that a stop reaches anything it starts.
    setpgid(0, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Parent and child both set the group, as either may run first after the fork; otherwise an
  // early Stop could signal a group that does not exist yet. Start returns true even when the exec
  // fails: that shows later as exit status 127.
  setpgid(pid_, pid_);
  return true;
}

bool Child::Ended() {
  if (pid_ < 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // A death by signal is reported the shell's way: SIGTERM, 15, gives 143. Setting pid_ to -1 once
  // the child is reaped keeps later calls from signalling a PID the system may have given to
  // another process.
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return true;
}

bool Child::Wait(double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!Ended()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void Child::Stop() {
  if (pid_ < 0) return;
  // The negative PID addresses the whole process group. Ended in the loop below reaps the child,
  // so pid_ is still set afterwards only if the grace ran out.
  kill(-pid_, SIGTERM);
  auto until = Clock::now() + STOP_GRACE;
  while (!Ended() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (pid_ >= 0) {
    kill(-pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

void Child::Kill() {
  if (pid_ < 0) return;
  kill(-pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  exit_status = 128 + SIGKILL;
  pid_ = -1;
}

// The callbacks hold this object's address, so it must stay in place for as long as the observer
// is used.
t30::CallObserver CallReports::Observer() {
  return {[this](const t30::PhaseB& b) { phase_b.push_back(b); },
          [this](const t30::PageReport& p) { pages.push_back(p); },
          [this](const t30::CallEnd& e) { ends.push_back(e); }};
}

::testing::AssertionResult Installed(const std::string& program, const std::string& package) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
      return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << program << " is not installed: install Debian's "
                                       << package << " (tools/install-deps installs it)";
}

void InteropTest::SetUp() {
  char pattern[] = "/tmp/qxfax-interop-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  std::string error;
  auto line = ClaimModemLine(dir_, error);
  ASSERT_TRUE(line) << error;
  line_ = std::move(*line);
}

void InteropTest::TearDown() {
  efax_.Stop();
  modem_.Stop();
  // A failed test keeps its folder, with the logs and configurations in it.
  if (HasFailure()) {
    std::cerr << "left for a look: " << dir_ << "\n";
    return;
  }
  std::filesystem::remove_all(dir_);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string InteropTest::ReadLog(const std::string& name) const { return ReadText(Path(name)); }

std::string InteropTest::StartModem(const std::string& name, uint16_t port, uint16_t server_port) {
  return StartIaxModem(modem_, dir_, name, port, server_port);
}

std::string StartIaxModem(Child& modem, const std::string& folder, const std::string& name,
                          uint16_t port, uint16_t server_port) {
  std::string config = folder + "/" + name;
  std::string tty = folder + "/tty" + name;
  passwd* user = getpwuid(getuid());
  group* grp = getgrgid(getgid());
  {
    // The block closes the stream, so the configuration is on disk before iaxmodem starts and
    // reads it.
    std::ofstream out(config);
    out << "device " << tty << "\n"
        << "owner " << (user ? user->pw_name : "root") << ":" << (grp ? grp->gr_name : "root") << "\n"
        << "mode 600\n"
        << "port " << port << "\n"
        << "refresh 0\n"
        << "server 127.0.0.1:" << server_port << "\n"
        << "peername " << name << "\n"
        << "secret " << name << "-secret\n"
        << "cidname Modem " << name << "\n"
        << "cidnumber 1000\n"
        << "codec slinear\n";
  }
  // iaxmodem reads /etc/iaxmodem/<name>; a name that climbs out of there
  // reaches our own folder, so nothing is written under /etc.
  std::string error;
  // The folder must be an absolute path: "/tmp/x/m" becomes "../../tmp/x/m", which from
  // /etc/iaxmodem leads back to /tmp/x/m.
  if (!modem.Start({"iaxmodem", "../.." + config}, folder, config + ".log", error)) {
    ADD_FAILURE() << error;
    return "";
  }
  auto until = Clock::now() + MODEM_START;
  while (!std::filesystem::exists(tty)) {
    // Checking for an early exit reports a modem that refuses its configuration at once, not after
    // the full wait.
    if (modem.Ended() || Clock::now() > until) {
      ADD_FAILURE() << "iaxmodem did not make its pty " << tty << ":\n" << ReadText(config + ".log");
      return "";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return tty;
}

LineRun InteropTest::RunLine(iax2::Endpoint& endpoint, uint16_t listen_port, t30::AudioCall& call,
                             double seconds) {
  LineRun run;
  std::string error;
  auto socket = iax2::UdpSocket::Open("127.0.0.1", listen_port, error);
  if (!socket) {
    ADD_FAILURE() << error;
    return run;
  }
  uint32_t start = iax2::MonotonicMs();
  uint32_t limit_ms = static_cast<uint32_t>(seconds * 1000);
  iax2::Pacer pacer(start);
  iax2::VoiceFrame in{}, out{};
  for (;;) {
    uint32_t due = pacer.Next(iax2::MonotonicMs());
    // Waiting for datagrams until the due time is also what paces the loop: each pass handles what
    // arrives, then moves one voice frame each way.
    socket->ReceiveUntil(due, [&](std::span<const uint8_t> bytes, const iax2::Address& from) {
      endpoint.Receive(bytes, from, iax2::MonotonicMs());
    });
    uint32_t now = iax2::MonotonicMs();
    endpoint.Poll(now);
    // Only a call that came in is answered; one this endpoint placed also rings, but waits for the
    // far end.
    if (endpoint.State() == iax2::CallState::RINGING && !endpoint.Placed()) endpoint.Answer(now);
    if (endpoint.State() == iax2::CallState::UP) {
      run.answered = true;
      endpoint.TakeVoice(in);
      call.Receive(in);
      call.Transmit(out);
      endpoint.SendVoice(out);
      if (call.Done()) endpoint.Hangup(now);
    }
    // When the far end hangs up first, the call has to be told, or it would never be done and the
    // loop would run to its limit.
    if (endpoint.State() == iax2::CallState::ENDED && run.answered && !call.Done()) call.Hangup();
    iax2::Flush(endpoint, *socket, error);
    // A call that was never answered has had no audio and cannot become done, so the endpoint's
    // end is enough there.
    bool over = endpoint.State() == iax2::CallState::ENDED && (call.Done() || !run.answered);
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    if (over || now - start > limit_ms) break;
  }
  // A moment more for the last ACKs.
  uint32_t linger = iax2::MonotonicMs() + 300;
  socket->ReceiveUntil(linger, [&](std::span<const uint8_t> bytes, const iax2::Address& from) {
    endpoint.Receive(bytes, from, iax2::MonotonicMs());
  });
  iax2::Flush(endpoint, *socket, error);
  // The time includes the 300 ms of lingering above.
  run.seconds = (iax2::MonotonicMs() - start) / 1000.0;
  run.end_reason = endpoint.EndReason();
  return run;
}

}  // namespace qxfax::test
