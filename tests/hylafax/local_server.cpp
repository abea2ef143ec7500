/*
 * Runs the tools/hylafax-local script for tests and reads what it reports. LocalServer::Up tries
 * the script's instances in turn until one is free, then parses the record the script left in the
 * folder; port() and Server() answer from that record, so they mean something only after Up has
 * returned true. Down stops the instance Up remembered, in the same folder.
 */
#include "tests/hylafax/local_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qxfax::test {
namespace {

// The script's instances for servers, 1 to 48; 0 is left to a user and 49
// to the test of the script's refusals (REFUSALS_INSTANCE), which holds
// its ports and ttys itself.
constexpr int FIRST_INSTANCE = 1;
constexpr int INSTANCES = 48;
// Raising INSTANCES to 49 stops the build here.
static_assert(FIRST_INSTANCE + INSTANCES - 1 < REFUSALS_INSTANCE);

// Returns a word as a port, or 0 when it is none.
uint16_t PortOf(const std::string& word) {
  // Only one to five digits reach stoul, so it cannot throw; 99999 gets that far and falls to the
  // range check.
  if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return 0;
  unsigned long value = std::stoul(word);
  return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

}  // namespace

// Words a line lacks stay empty, and that is how each branch checks the count: "modem ttyIAXQA
// 1000" leaves c empty, PortOf gives 0, and the line is refused.
std::optional<LocalRecord> ParseLocalRecord(const std::string& text) {
  LocalRecord record;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key, a, b, c, extra;
    words >> key >> a >> b >> c >> extra;
    if (key.empty()) continue;
    if (key == "port" && b.empty()) {
      record.port = PortOf(a);
      if (!record.port) return std::nullopt;
    } else if (key == "spare" && c.empty()) {
      record.spare_first = PortOf(a);
      record.spare_last = PortOf(b);
      // A bad last port reads as 0, below any first port, so this comparison refuses it too.
      if (!record.spare_first || record.spare_last < record.spare_first) return std::nullopt;
    } else if (key == "ttys" && !a.empty() && b.empty()) {
      record.tty_prefix = a;
    } else if (key == "modem" && extra.empty() && PortOf(c)) {
      record.modems.push_back({a, b, PortOf(c)});
    } else {
      return std::nullopt;
    }
  }
  if (!record.port || record.modems.empty() || record.tty_prefix.empty()) return std::nullopt;
  return record;
}

// The arguments reach a shell unquoted, which splits "up FOLDER" in two, so a folder must hold no
// spaces or shell characters.
ScriptRun RunLocalScript(int instance, const std::string& arguments) {
  ScriptRun run;
  std::string command = "env -u HYLAFAX_LOCAL_PORT -u HYLAFAX_LOCAL_IAX_PORT HYLAFAX_LOCAL_INSTANCE=" +
                        std::to_string(instance) + " " + HYLAFAX_LOCAL + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = pclose(pipe);
  // A script ended by a signal gives -1, as does one that never started.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool LocalServer::Up(const std::string& folder, std::string& error) {
  folder_ = folder;
  // PID 100 starts at instance 5, goes up to 48 and wraps to 1 through 4.
  int first = static_cast<int>(getpid() % INSTANCES);
  std::string refusals;
  for (int i = 0; i < INSTANCES; ++i) {
    int instance = FIRST_INSTANCE + (first + i) % INSTANCES;
    ScriptRun run = RunLocalScript(instance, "up " + folder);
    // Only a taken instance is worth another try; other failures end the search.
    if (run.status == LOCAL_TAKEN) {
      refusals = run.output;
      continue;
    }
    if (run.status != 0) {
      error = "tools/hylafax-local up " + folder + " failed:\n" + run.output;
      return false;
    }
    // Set before the record is read, so Down still stops the server when the record proves
    // unusable.
    up_ = true;
    instance_ = instance;
    std::ifstream in(folder + "/server");
    std::stringstream text;
    text << in.rdbuf();
    auto record = ParseLocalRecord(text.str());
    if (!record) {
      error = "tools/hylafax-local wrote no usable " + folder + "/server:\n" + text.str();
      return false;
    }
    record_ = *record;
    return true;
  }
  error = "every instance of tools/hylafax-local is taken; the last said:\n" + refusals;
  return false;
}

bool LocalServer::Down(std::string& error) {
  if (!up_) return true;
  ScriptRun run = RunLocalScript(instance_, "down " + folder_);
  // Cleared whatever the script said, so a second Down does not run it again.
  up_ = false;
  if (run.status != 0) {
    error = "tools/hylafax-local down " + folder_ + " failed:\n" + run.output;
    return false;
  }
  return true;
}

std::string LocalServer::Server() const { return "127.0.0.1:" + std::to_string(record_.port); }

}  // namespace qxfax::test
