// A program of the build run as a child process: its standard input held
// open or fed, its standard output captured, its exit status taken.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace qxfax::test {

class Process {
 public:
  struct Setup {
    std::vector<std::string> argv;
    std::vector<std::string> env;  // NAME=VALUE, over the test's own environment
    std::string cwd;
    std::string stderr_path = "/dev/null";
  };

  explicit Process(const Setup& setup);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  // One line of standard output without its newline; empty after timeout_ms
  // or at the end of the output.
  std::string ReadLine(int timeout_ms);
  // All of standard output up to its end.
  std::string ReadAll();
  void Write(std::string_view bytes);
  void CloseInput();
  void Signal(int signal);
  // The exit status, or -1 for a death by signal.
  int Wait();

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffered_;
  bool waited_ = false;
  int status_ = -1;
};

}  // namespace qxfax::test
