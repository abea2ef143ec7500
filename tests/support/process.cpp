#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qxfax::test {

namespace {

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// Returns the child's environment: the test's own, less the QXFAX_
// variables it does not set, with setup's over it; or setup's alone.
std::vector<std::string> Environment(const Process::Setup& setup) {
  std::vector<std::string> env;
  for (char** e = environ; !setup.env_only && *e != nullptr; ++e) {
    std::string item = *e;
    if (item.rfind("QXFAX_", 0) == 0) continue;
    env.push_back(item);
  }
  for (const auto& item : setup.env) {
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == NameOf(item); });
    env.push_back(item);
  }
  return env;
}

// Our ends of the child's streams, and what the spawn gives the child.
struct Streams {
  int in = -1;   // written: the child's standard input
  int out = -1;  // read: its standard output
  int child_in = -1;
  int child_out = -1;
  std::string terminal;  // the pseudo-terminal's name, the child's three streams
};

// Returns whether the two pipes could be made into streams; our ends and the
// child's close on exec, so that no other child gets them.
bool MakePipes(Streams& streams) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return false;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  streams = {in_pipe[1], out_pipe[0], in_pipe[0], out_pipe[1], {}};
  return true;
}

// Returns whether a pseudo-terminal of rows and columns could be made into
// streams: its master read and written here (two descriptors, so that input
// and output close apart), its other side opened by name in the child alone.
bool MakeTerminal(uint16_t rows, uint16_t columns, Streams& streams) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  char name[128];
  winsize size{rows, columns, 0, 0};
  int writer = -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0 ||
      ioctl(master, TIOCSWINSZ, &size) != 0 || (writer = fcntl(master, F_DUPFD_CLOEXEC, 0)) < 0) {
    close(master);
    return false;
  }
  streams = {writer, master, -1, -1, name};
  return true;
}

}  // namespace

Process::Process(const Setup& setup) {
  bool terminal = setup.terminal_rows != 0 && setup.terminal_columns != 0;
  Streams streams;
  if (terminal ? !MakeTerminal(setup.terminal_rows, setup.terminal_columns, streams)
               : !MakePipes(streams)) {
    return;
  }
  std::vector<std::string> env = Environment(setup);
  std::vector<char*> argv;
  for (const auto& a : setup.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (terminal) {
    // A new session without a terminal, so that the first terminal it opens
    // becomes its controlling terminal, as a login's would.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, 0, streams.terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, streams.child_in, 0);
    posix_spawn_file_actions_adddup2(&actions, streams.child_out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, setup.stderr_path.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
  }
  if (!setup.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
  // The program gets its three streams and nothing else: a socket a test's
  // thread holds at the moment of the spawn would otherwise stay open in it,
  // and the far end would never see that socket closed.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (streams.child_in >= 0) close(streams.child_in);
  if (streams.child_out >= 0) close(streams.child_out);
  in_fd_ = streams.in;
  out_fd_ = streams.out;
}

Process::~Process() {
  CloseInput();
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

std::string Process::ReadLine(int timeout_ms) {
  for (;;) {
    auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    pollfd p{out_fd_, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    // A signal is no end of the output.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char chunk[4096];
    ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string Process::ReadAll() {
  std::string all = std::move(buffered_);
  buffered_.clear();
  char chunk[4096];
  for (;;) {
    ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A terminal whose program has gone answers EIO where a pipe ends.
    if (n <= 0) return all;
    all.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string Process::ReadNow() {
  std::string now = std::move(buffered_);
  buffered_.clear();
  char chunk[4096];
  for (;;) {
    pollfd p{out_fd_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return now;
    ssize_t n = read(out_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return now;
    now.append(chunk, static_cast<std::size_t>(n));
  }
}

bool Process::Write(std::string_view bytes, std::string& error) {
  if (in_fd_ < 0) {
    error = input_closed_ ? "its input is closed" : "its input was not opened or was closed here";
    return false;
  }
  while (!bytes.empty()) {
    ssize_t n = write(in_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int why = errno;
      error = std::string("cannot write to its input: ") + std::strerror(why);
      // A pipe with no reader left says EPIPE, a terminal whose program
      // has gone EIO: nothing will reach it any more.
      if (why == EPIPE || why == EIO) {
        input_closed_ = true;
        CloseInput();
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Process::Write(std::string_view bytes) {
  std::string ignored;
  Write(bytes, ignored);
}

void Process::CloseInput() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

void Process::Signal(int signal) {
  if (pid_ > 0 && !waited_) kill(pid_, signal);
}

void Process::Reaped(int status) {
  waited_ = true;
  raw_status_ = status;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Process::Ended() {
  if (pid_ <= 0 || waited_) return true;
  int status = 0;
  pid_t reaped = waitpid(pid_, &status, WNOHANG);
  if (reaped < 0 && errno == EINTR) return false;
  if (reaped == 0) return false;
  // Not our child any more (reaped < 0): nothing to wait for either.
  Reaped(reaped == pid_ ? status : 0);
  if (reaped != pid_) status_ = -1;
  return true;
}

int Process::Wait() {
  if (pid_ <= 0) return -1;
  if (!waited_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    Reaped(status);
  }
  return status_;
}

int Process::EndSignal() const {
  return waited_ && WIFSIGNALED(raw_status_) ? WTERMSIG(raw_status_) : 0;
}

}  // namespace qxfax::test
