// What the tmux tests need: a scratch folder, faxboard running on its own
// memory image there, and demokit in a tmux session of its own, read back
// with capture-pane.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/noise.h"

namespace qxfax::tmuxtest {

using Lines = std::vector<std::string>;

// A fresh folder under the system's temporary one, removed at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);
// The names in dir that begin with prefix, sorted.
std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix);
std::string Quote(const std::string& text);

// Runs a shell command; returns its standard output and sets status to its
// exit status.
std::string RunShell(const std::string& command, int& status);

// faxboard on dir/memory, until destroyed.
class Faxboard {
 public:
  Faxboard(const Scratch& dir, const std::vector<std::string>& options);
  ~Faxboard();
  // The "ready ..." line it printed, or empty when it did not come.
  const std::string& Ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  std::string ready_;
};

// demokit with arguments in a tmux session of columns x rows, run from dir
// against dir/memory. When demokit ends the shell prints "EXIT=<status>"
// and "TTY=same" or "TTY=changed" (the terminal modes against those before).
class Session {
 public:
  // With record, every byte demokit sends to the terminal is also appended
  // to that file, from its very first.
  Session(const Scratch& dir, const std::string& arguments, int columns = 80, int rows = 25,
          const std::string& record = "");
  // Any shell command in place of demokit, run the same way.
  struct Command {
    std::string shell;
  };
  Session(const Scratch& dir, const Command& command, int columns = 80, int rows = 25,
          const std::string& record = "");
  ~Session();

  // tmux send-keys names ("Down", "Enter", "Escape", "C-c") or text.
  void Keys(std::initializer_list<std::string> keys);
  // The pane's rows now, trailing blanks cut.
  Lines Screen();
  // Reads the pane until done holds for it, up to a minute; returns the
  // last screen read. A hang guard, not a measure of speed.
  Lines WaitFor(const std::function<bool(const Lines&)>& done);
  // Waits for the shell's lines after demokit ended.
  Lines WaitForExit();

 private:
  std::string Tmux(const std::string& arguments);

  std::string socket_;
};

// Whether any row holds text.
bool Shows(const Lines& screen, const std::string& text);
// The row of the screen, or empty past its end.
std::string RowOf(const Lines& screen, std::size_t row);

// An 80-column row built from pieces at columns, as UTF-8, trailing blanks cut.
class Row {
 public:
  Row() : cells_(80, U' ') {}
  Row& At(int column, const std::u32string& text);
  // The frame's sides on columns 0 and 79.
  Row& Sides() { return At(0, U"\u2502").At(79, U"\u2502"); }
  std::string Utf8() const;

 private:
  std::u32string cells_;
};

}  // namespace qxfax::tmuxtest
