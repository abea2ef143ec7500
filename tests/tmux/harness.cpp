/*
 * Runs programs in throwaway tmux servers and reads their screens back as text. A Scratch folder
 * comes first and must outlive whatever is built on it, since the board's memory file, its log and
 * the tmux socket lie inside. Faxboard forks a server and blocks until it prints a line. Session
 * starts a shell in a detached pane, and every key sent or screen read is then a separate tmux
 * command through RunShell. WaitFor polls those screens until a test's condition holds.
 */
#include "tests/tmux/harness.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace qxfax::tmuxtest {

Scratch::Scratch() {
  // tmux's socket lives here, and a socket's path must stay short.
  const char* base = std::getenv("TMPDIR");
  // A base of 59 characters still fits: 59, plus 18 for the folder's part, plus 10 for
  // "/tmux.sock" is 87, under the 108 bytes Linux gives a socket path.
  bool usable = base != nullptr && *base != '\0' && std::strlen(base) < 60;
  std::string pattern = std::string(usable ? base : "/tmp") + "/qxfax-tmux-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminating zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

Scratch::~Scratch() {
  // With an error code remove_all reports file errors without throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FilesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a folder that is missing yields no entries and so an empty list, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunShell(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int raw = pclose(pipe);
  // A shell killed by a signal has no exit status and gives -1, the same as a pipe that could not
  // be opened.
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

Faxboard::Faxboard(const Scratch& dir, const std::vector<std::string>& options) {
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    std::FILE* log = std::fopen((dir / "board.log").c_str(), "w");
    if (log != nullptr) dup2(fileno(log), STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> args{FAXBOARD_PATH, "--memory", dir / "memory", "--outbox",
                                  dir / "outbox"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until execv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(FAXBOARD_PATH, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run and be flushed twice.
    _exit(127);
  }
  // While the parent held this end open, read would never report the end of the pipe if the child
  // died early.
  close(out[1]);
  // Wait for its one line: the window is in place and served.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{out[0], POLLIN, 0};
    // The short timeout brings the loop back to its deadline check even when the board prints
    // nothing.
    if (poll(&fd, 1, 100) <= 0) continue;
    char buffer[256];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (line.find('\n') != std::string::npos) ready_ = line.substr(0, line.find('\n'));
}

Faxboard::~Faxboard() {
  // kill with -1 would signal every process the user may signal, so a board that never started
  // must stop here.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Blocks until the board is gone, so its folder can be removed afterwards without it still
  // writing there.
  waitpid(pid_, nullptr, 0);
}

// The two paths are quoted, but arguments goes in as it is, so the shell splits it into words.
Session::Session(const Scratch& dir, const std::string& arguments, int columns, int rows,
                 const std::string& record)
    : Session(dir,
              Command{"QXFAX_MEMORY=" + Quote(dir / "memory") + " " + Quote(DEMOKIT_PATH) + " " +
                      arguments},
              columns, rows, record) {}

Session::Session(const Scratch& dir, const Command& command, int columns, int rows,
                 const std::string& record)
    : socket_(dir / "tmux.sock") {
  // A recording starts before demokit does: the shell waits for the mark
  // made once the pane is piped to the file.
  const std::string mark = dir / "recording";
  std::string wait = record.empty() ? ""
                                    : "while [ ! -e " + Quote(mark) + " ]; do sleep 0.01; done; ";
  // The shell traps Ctrl-C rather than ignoring it, so demokit gets the
  // signal's default, and the shell lives on to tell how demokit ended.
  std::string script = wait + "cd " + Quote(dir.Path()) + " || exit; trap : INT; before=$(stty -g); " +
                       command.shell + "; echo EXIT=$?; " +
                       "if [ \"$(stty -g)\" = \"$before\" ]; then echo TTY=same; " +
                       "else echo TTY=changed; fi; exec sleep 600";
  // The script is quoted twice because two shells unwrap it: RunShell's takes off the outer
  // quotes, and the one tmux starts takes off the inner. Its closing sleep keeps the pane alive
  // for reading after the command has ended.
  Tmux("new-session -d -s demo -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
       " " + Quote("exec /bin/sh -c " + Quote(script)));
  if (!record.empty()) {
    Tmux("pipe-pane -o -t demo " + Quote("cat >> " + Quote(record)));
    WriteFile(mark, {});
  }
}

// Ends the whole server on this socket, so two Sessions in one Scratch would go down together.
Session::~Session() { Tmux("kill-server"); }

std::string Session::Tmux(const std::string& arguments) {
  int status = 0;
  // An empty configuration and a private socket keep the user's own tmux out of it. Errors and
  // status are dropped, so a failed command just looks like empty output.
  return RunShell("LC_ALL=C.UTF-8 LANG=C.UTF-8 tmux -u -f /dev/null -S " + Quote(socket_) + " " +
                      arguments + " 2>/dev/null",
                  status);
}

void Session::Keys(std::initializer_list<std::string> keys) {
  std::string arguments = "send-keys -t demo";
  for (const std::string& key : keys) arguments += " " + Quote(key);
  Tmux(arguments);
}

Lines Session::Screen() {
  std::string text = Tmux("capture-pane -p -t demo");
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole row
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

Lines Session::WaitFor(const std::function<bool(const Lines&)>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Lines screen = Screen();
  // Running out of time is not reported: the caller must check the returned screen itself.
  while (!done(screen) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = Screen();
  }
  return screen;
}

Lines Session::WaitForExit() {
  // TTY= is printed after EXIT=, so once it shows, both can be checked.
  return WaitFor([](const Lines& s) { return Shows(s, "TTY="); });
}

bool Shows(const Lines& screen, const std::string& text) {
  return std::any_of(screen.begin(), screen.end(),
                     [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

std::string RowOf(const Lines& screen, std::size_t row) {
  return row < screen.size() ? screen[row] : std::string();
}

Row& Row::At(int column, const std::u32string& text) {
  // Text past the last column is cut: three characters at column 78 fill only cells 78 and 79.
  for (std::size_t i = 0; i < text.size() && column + i < cells_.size(); ++i) {
    cells_[column + i] = text[i];
  }
  return *this;
}

std::string Row::Utf8() const {
  std::string out;
  std::size_t end = cells_.find_last_not_of(U' ');
  std::size_t length = end == std::u32string::npos ? 0 : end + 1;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = cells_[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Three bytes is the longest form here, so cells must stay at or below U+FFFF. U+2502
      // becomes E2 94 82.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace qxfax::tmuxtest
