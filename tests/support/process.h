// A program of the build run as a child process: its standard input held
// open or fed, its standard output captured, its exit status taken. Or, for
// a program that draws on a screen, a pseudo-terminal of a given size in
// place of all three streams.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
    // The program gets env alone, nothing of the test's own environment.
    bool env_only = false;
    // Rows and columns of a pseudo-terminal that is the program's standard
    // input, output and error and its controlling terminal (stderr_path is
    // then not used); 0: pipes.
    uint16_t terminal_rows = 0;
    uint16_t terminal_columns = 0;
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
  // Returns what standard output holds now (with what ReadLine read beyond
  // its last line), without waiting for more; empty when there is nothing.
  std::string ReadNow();
  // Writes all of bytes to standard input. Returns whether it could; when
  // not, error says why, and once the program has closed its end (it ended,
  // or closed its input) InputClosed() is true and nothing more is written.
  bool Write(std::string_view bytes, std::string& error);
  // The same for a test to which a program that took nothing is no news.
  void Write(std::string_view bytes);
  bool InputClosed() const { return input_closed_; }
  void CloseInput();
  void Signal(int signal);
  // Returns whether the program has ended, without waiting for it; once it
  // has, Wait() returns at once.
  bool Ended();
  // The exit status, or -1 for a death by signal.
  int Wait();
  // Returns the signal that ended the program, or 0 when it exited or has
  // not been seen to end (Ended, Wait).
  int EndSignal() const;

 private:
  void Reaped(int status);

  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::string buffered_;
  bool input_closed_ = false;
  bool waited_ = false;
  int raw_status_ = 0;
  int status_ = -1;
};

}  // namespace qxfax::test
