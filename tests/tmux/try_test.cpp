// make try: demokit in the user's terminal against faxboard, with a call
// waiting, and nothing left behind when it ends.
#include <dirent.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/tmux/harness.h"

namespace qxfax::tmuxtest {
namespace {

// Whether a process whose command line mentions text is still running.
bool ProcessMentions(const std::string& text) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    // The kernel separates arguments with zero bytes, so text is found only within a single
    // argument. A process that ends during the scan simply reads as empty.
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder alone is not enough: the pane's shell also has it in its command line and is
    // still running when the tests ask.
    if (line.find(text) != std::string::npos && line.find("faxboard") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// make try, with its folders made under dir/tmp.
struct Try {
  // The settings stand before bash as environment assignments, such as KEEP=1. The mkdir is
  // relative because Session has already changed into dir.
  explicit Try(const std::string& settings = "", int columns = 80, int rows = 25)
      : session(dir, Session::Command{"mkdir -p tmp && TMPDIR=" + Quote(dir / "tmp") + " " +
                                      settings + " bash " + Quote(TRY_SCRIPT) + " " +
                                      Quote(BUILD_DIR)},
                columns, rows) {}
  std::vector<std::string> Folders() { return FilesStartingWith(dir / "tmp", "qxfax-try-"); }

  // Must stay declared before session: the session's command is built from dir, and members are
  // destroyed in reverse, so tmux is gone before the folder is removed.
  Scratch dir;
  Session session;
};

TEST(MakeTry, ShowsDemokitAndLeavesNothingRunningOrStored) {
  Try run;
  run.session.WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
  EXPECT_TRUE(Shows(run.session.Screen(), "Fax board found at segment d000"));
  run.session.Keys({"x"});
  run.session.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  run.session.Keys({"Escape"});
  Lines after = run.session.WaitForExit();
  EXPECT_TRUE(Shows(after, "EXIT=0"));
  EXPECT_TRUE(Shows(after, "nothing was sent to the board"));
  EXPECT_TRUE(Shows(after, "no call was taken"));
  EXPECT_EQ(run.Folders(), std::vector<std::string>{});
  // The session is still open here, so the board must have been stopped by the script and not by
  // tmux shutting down.
  EXPECT_FALSE(ProcessMentions(run.dir / "tmp"));
}

TEST(MakeTry, TheWaitingCallLandsInRecvfaxAndKeepKeepsTheFolder) {
  Try run("KEEP=1");
  run.session.WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
  run.session.Keys({"x"});
  run.session.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  run.session.Keys({"Up", "Enter"});
  // No Escape is sent this time, so demokit has to end by itself once the call is taken.
  Lines after = run.session.WaitForExit();
  std::vector<uint8_t> document = ReadFile(std::string(EXAMPLES_DIR) + "/testfax.doc");
  EXPECT_TRUE(Shows(after, "EXIT=0"));
  EXPECT_TRUE(Shows(after, "recvfax.1")) << "what went where names the file";
  EXPECT_TRUE(Shows(after, std::to_string(document.size()) + " bytes"));
  // An assertion that stops the test, because the next line takes the first element.
  ASSERT_EQ(run.Folders().size(), 1u);
  std::string kept = run.dir / ("tmp/" + run.Folders()[0]);
  EXPECT_TRUE(Shows(after, "try: kept " + kept));
  EXPECT_EQ(ReadFile(kept + "/recvfax.1"), document);
  EXPECT_FALSE(ProcessMentions(run.dir / "tmp"));
}

TEST(MakeTry, ATerminalTooSmallIsRefusedBeforeAnythingStarts) {
  // One column short with just enough rows, so the width alone must cause the refusal.
  Try run("", 79, 25);
  Lines after = run.session.WaitForExit();
  // The message is 70 characters and fits one row of 79, which puts EXIT on row 1. Checking exact
  // rows also shows that nothing was printed before it.
  EXPECT_EQ(RowOf(after, 0), "try: demokit needs a terminal of at least 80 x 25; this one is 79 x 25");
  EXPECT_EQ(RowOf(after, 1), "EXIT=1");
  EXPECT_EQ(run.Folders(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qxfax::tmuxtest
