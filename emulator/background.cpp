/*
 * Forks the board into a child that reports to its parent over a pipe. The parent reads until end
 * of file, which comes when TellReady() closes the child's end or the child exits. The text read
 * by then decides between success and the child's status.
 */
#include "emulator/background.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace qxfax::emulator {

int Background(int& ready_fd) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "faxboard: cannot make a pipe: %s\n", std::strerror(errno));
    return 1;
  }
  // Text still buffered here would be copied into the child and could come out twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "faxboard: cannot start in the background: %s\n", std::strerror(errno));
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return 1;
  }
  if (child == 0) {
    close(pipe_fds[0]);
    ready_fd = pipe_fds[1];
    // Its own session: the shell's Ctrl-C and hang-up are for the shell's
    // jobs, and this board is stopped by its PID. Standard output goes, so
    // that a script reading the parent's output sees its end.
    setsid();
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
    return -1;
  }

  // With this end still open, read() below would never see end of file, even after the child died.
  close(pipe_fds[1]);
  std::string said;
  char buffer[512];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  if (said.rfind("ready ", 0) == 0 && said.back() == '\n') {
    std::printf("%spid %ld\n", said.c_str(), static_cast<long>(child));
    std::fflush(stdout);
    return 0;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with 0 or death by a signal, without a whole ready line, still gives 1.
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  std::fprintf(stderr, "faxboard: the board ended before it was ready\n");
  return 1;
}

void TellReady(int& ready_fd, const char* line) {
  if (ready_fd < 0) return;
  std::size_t length = std::strlen(line);
  while (length > 0) {
    ssize_t n = write(ready_fd, line, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line += n;
    length -= static_cast<std::size_t>(n);
  }
  // Closing releases the waiting parent even after a failed write; -1 makes later calls do
  // nothing.
  close(ready_fd);
  ready_fd = -1;
}

}  // namespace qxfax::emulator
