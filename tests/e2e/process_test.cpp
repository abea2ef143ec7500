// The child process every test here and the soak drive: what is read now
// keeps what a line read left, an end seen without waiting with its status
// or signal, a closed input told, the environment given, and the terminal
// a program gets in place of its streams.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"

namespace qxfax::test {
namespace {

// Returns the setup of a program of argv with the rest left as it comes.
Process::Setup Running(std::vector<std::string> argv) {
  Process::Setup setup;
  setup.argv = std::move(argv);
  return setup;
}

// Returns once process has ended: a poll, as the soak polls it.
void AwaitEnd(Process& process) {
  while (!process.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ProcessTest, ReadNowGivesWhatIsThereAndWhatALineLeft) {
  Process process(Running({"/bin/sh", "-c", "printf 'one\\ntwo'"}));
  ASSERT_TRUE(process.Started());
  ASSERT_EQ(process.Wait(), 0);
  EXPECT_EQ(process.ReadLine(5000), "one");
  EXPECT_EQ(process.ReadNow(), "two");
  EXPECT_EQ(process.ReadNow(), "");
}

TEST(ProcessTest, ReadNowDoesNotWaitForAProgramThatSaysNothing) {
  Process cat(Running({"/bin/cat"}));
  ASSERT_TRUE(cat.Started());
  EXPECT_EQ(cat.ReadNow(), "");
  EXPECT_FALSE(cat.Ended());
  cat.Write("echo\n");
  EXPECT_EQ(cat.ReadLine(10000), "echo");
  cat.CloseInput();
  AwaitEnd(cat);
  EXPECT_EQ(cat.Wait(), 0);
  EXPECT_EQ(cat.EndSignal(), 0);
}

TEST(ProcessTest, EndedTellsTheStatusOrTheSignal) {
  struct Case {
    const char* script;
    int status;
    int signal;
  };
  const Case cases[] = {
      {"exit 0", 0, 0},
      {"exit 3", 3, 0},
      {"kill -TERM $$", -1, SIGTERM},
      {"kill -KILL $$", -1, SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Process process(Running({"/bin/sh", "-c", c.script}));
    ASSERT_TRUE(process.Started());
    AwaitEnd(process);
    EXPECT_EQ(process.Wait(), c.status);
    EXPECT_EQ(process.EndSignal(), c.signal);
  }
}

TEST(ProcessTest, AWriteToAProgramThatHasGoneSaysSo) {
  // As the soak does: a write to a closed pipe is an answer, not a death.
  auto* before = signal(SIGPIPE, SIG_IGN);
  Process process(Running({"/bin/true"}));
  ASSERT_TRUE(process.Started());
  ASSERT_EQ(process.Wait(), 0);
  std::string error;
  EXPECT_FALSE(process.Write("x", error));
  EXPECT_NE(error.find("Broken pipe"), std::string::npos) << error;
  EXPECT_TRUE(process.InputClosed());
  error.clear();
  EXPECT_FALSE(process.Write("x", error));
  EXPECT_EQ(error, "its input is closed");
  signal(SIGPIPE, before);
}

TEST(ProcessTest, EnvironmentIsTheTestsOwnLessQxfaxOrGivenAlone) {
  setenv("QXFAX_PROCESS_TEST", "of the test", 1);
  struct Case {
    bool env_only;
    bool path_kept;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.env_only);
    Process::Setup setup = Running({"/usr/bin/env"});
    setup.env = {"GIVEN=1"};
    setup.env_only = c.env_only;
    Process process(setup);
    ASSERT_TRUE(process.Started());
    std::string env = "\n" + process.ReadAll();
    EXPECT_NE(env.find("\nGIVEN=1\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("QXFAX_PROCESS_TEST"), std::string::npos) << env;
    EXPECT_EQ(env.find("\nPATH=") != std::string::npos, c.path_kept) << env;
    if (c.env_only) {
      EXPECT_EQ(env, "\nGIVEN=1\n");
    }
    EXPECT_EQ(process.Wait(), 0);
  }
  unsetenv("QXFAX_PROCESS_TEST");
}

TEST(ProcessTest, ATerminalHasItsSizeAndControlsTheProgram) {
  // Ctrl-C typed on the terminal stops the program only where the terminal
  // is its controlling one; else sleep would take it as input and go on.
  Process::Setup setup = Running({"/bin/sh", "-c", "stty size; exec sleep 60"});
  setup.terminal_rows = 25;
  setup.terminal_columns = 80;
  Process process(setup);
  ASSERT_TRUE(process.Started());
  EXPECT_EQ(process.ReadLine(10000), "25 80\r");
  std::string error;
  EXPECT_TRUE(process.Write("\x03", error)) << error;
  EXPECT_EQ(process.Wait(), -1);
  EXPECT_EQ(process.EndSignal(), SIGINT);
}

}  // namespace
}  // namespace qxfax::test
