/*
 * Runs a child program with one pipe into its standard input and one out of its standard output,
 * while standard error is appended to a file. The constructor builds the environment and spawns;
 * if that fails, pid_ stays -1 and Wait returns -1. ReadLine and ReadAll share buffered_, so bytes
 * read past one line are kept for the next call. Wait reaps the child and sets waited_, after
 * which Signal and the destructor leave the pid alone.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace qxfax::test {

namespace {

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

}  // namespace

Process::Process(const Setup& setup) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return;
  }
  // The test's environment, less the QXFAX_ variables it does not set.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string item = *e;
    if (item.rfind("QXFAX_", 0) == 0) continue;
    env.push_back(item);
  }
  for (const auto& item : setup.env) {
    // A name given twice would be ambiguous to the child, so HOME=/nonexistent first drops the
    // inherited HOME=... entry.
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == NameOf(item); });
    env.push_back(item);
  }
  // These pointers borrow from setup.argv and env, so neither may change before the spawn.
  std::vector<char*> argv;
  for (const auto& a : setup.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe ends are close-on-exec; the copies dup2 makes on 0 and 1 are not, so they survive
  // into the program.
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, setup.stderr_path.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (!setup.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
  // The program gets its three streams and nothing else: a socket a test's
  // thread holds at the moment of the spawn would otherwise stay open in it,
  // and the far end would never see that socket closed.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held its own copy of the write end, reading the output would never reach its
  // end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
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
    // On a timeout, a partial line stays in buffered_ for a later call. The timeout starts afresh
    // at each poll, so it bounds each silence and not the whole line.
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
    if (n <= 0) return all;
    all.append(chunk, static_cast<std::size_t>(n));
  }
}

void Process::Write(std::string_view bytes) {
  if (in_fd_ >= 0) (void)!write(in_fd_, bytes.data(), bytes.size());
}

void Process::CloseInput() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

void Process::Signal(int signal) {
  // Once reaped, the pid may belong to another process.
  if (pid_ > 0 && !waited_) kill(pid_, signal);
}

int Process::Wait() {
  if (pid_ <= 0) return -1;
  if (!waited_) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A second waitpid would fail, so later calls return the stored status.
    waited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}

}  // namespace qxfax::test
