// The "send and receive by hand" blocks of the README and of faxboard(1),
// run as a user pastes them: each must work as written, start to end, and
// leave no faxboard behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace qxfax::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the lines between the first line beginning with open after the
// line beginning with heading and the next line beginning with close;
// empty when there are none.
std::string Block(const std::string& text, const std::string& heading, const std::string& open,
                  const std::string& close) {
  std::size_t at = text.find("\n" + heading);
  if (at == std::string::npos) return {};
  std::size_t start = text.find("\n" + open, at);
  if (start == std::string::npos) return {};
  start = text.find('\n', start + 1) + 1;
  std::size_t end = text.find("\n" + close, start - 1);
  if (end == std::string::npos) return {};
  return text.substr(start, end + 1 - start);
}

// Returns text with every from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A roff literal block as it is printed: the escapes for a minus, a
// backslash and nothing.
std::string Unroff(std::string text) {
  text = Replaced(text, "\\-", "-");
  text = Replaced(text, "\\e", "\\");
  return Replaced(text, "\\&", "");
}

bool Gone(pid_t pid) {
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// The block's file as a string, not a pointer, so that the test's listed
// name shows the name and not an address.
class ByHandTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-byhand-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_P(ByHandTest, TheSendAndReceptionByHandWorkAsWritten) {
  std::string which = GetParam();
  std::filesystem::path build = std::filesystem::path(FAXBOARD_PATH).parent_path().parent_path();
  std::string script;
  std::vector<std::string> env;
  if (which == "README.md") {
    script = Block(Slurp(SOURCE_DIR "/README.md"), "A send and a reception by hand", "```sh",
                   "```");
    // B=$PWD/build, as from the source folder.
    std::filesystem::create_directory_symlink(build, dir_ + "/build");
  } else {
    script = Unroff(Block(Slurp(SOURCE_DIR "/man/faxboard.1"), "A send and a reception by hand",
                          ".Bd -literal", ".Ed"));
    env.push_back("PATH=" + (build / "emulator").string() + ":" + (build / "faxcmd").string() +
                  ":" + (build / "tools").string() + ":" + std::getenv("PATH"));
  }
  ASSERT_NE(script.find("/tmp/qx"), std::string::npos) << which << ":\n" << script;
  std::string qx = dir_ + "/qx";
  std::ofstream(dir_ + "/block.sh") << Replaced(script, "/tmp/qx", qx);

  Process bash(Process::Setup{{"/bin/bash", dir_ + "/block.sh"}, env, dir_, dir_ + "/bash.err"});
  bash.CloseInput();
  std::string out = bash.ReadAll();
  int status = bash.Wait();
  std::string report = "\n" + out + Slurp(dir_ + "/bash.err") + Slurp(qx + "/board.log");
  EXPECT_EQ(status, 0) << report;
  EXPECT_TRUE(std::filesystem::exists(qx + "/outbox/fax-0001.bin")) << report;
  EXPECT_TRUE(std::filesystem::exists(qx + "/drive/fax/receive.1")) << report;

  std::string started = Slurp(qx + "/board.out");
  auto at = started.find("\npid ");
  ASSERT_NE(at, std::string::npos) << started;
  pid_t pid = std::stoi(started.substr(at + 5));
  bool gone = false;
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = Gone(pid);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "faxboard " << pid << " still runs";
  if (!gone) kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ByHandTest,
                         ::testing::Values(std::string("README.md"), std::string("faxboard.1")),
                         [](const auto& info) {
                           return std::string(info.param == "README.md" ? "Readme" : "Manual");
                         });

}  // namespace
}  // namespace qxfax::test
