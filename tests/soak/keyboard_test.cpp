// The keys the soak types into its program: each once, when it is due; a
// program whose input closed is given a while to end and then named; any
// other failed write stops the run with its reason instead of passing by.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/soak/soak_drive.h"
#include "tests/support/process.h"

namespace qxfax::soak {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

test::Process::Setup Running(std::vector<std::string> argv) {
  test::Process::Setup setup;
  setup.argv = std::move(argv);
  return setup;
}

TEST(SoakKeyboardTest, TypesEachPressOnceWhenItIsDue) {
  test::Process cat(Running({"/bin/cat"}));
  ASSERT_TRUE(cat.Started());
  Keyboard keyboard(cat);
  const std::vector<Press> presses = {{hours(1), "later\n"}, {seconds(0), "now\n"}};
  auto started = Clock::now();
  std::string why;
  ASSERT_TRUE(keyboard.TypeDue(presses, started, started, why)) << why;
  ASSERT_TRUE(keyboard.TypeDue(presses, started, started + seconds(1), why)) << why;
  ASSERT_TRUE(keyboard.TypeDue(presses, started, started + hours(2), why)) << why;
  ASSERT_TRUE(keyboard.TypeDue(presses, started, started + hours(3), why)) << why;
  cat.CloseInput();
  EXPECT_EQ(cat.ReadAll(), "now\nlater\n");
  EXPECT_EQ(keyboard.ClosedYetRunning(started + hours(3)), "");
}

TEST(SoakKeyboardTest, AProgramWhoseInputClosedIsGivenAWhileThenNamed) {
  auto* before = signal(SIGPIPE, SIG_IGN);
  test::Process gone(Running({"/bin/true"}));
  ASSERT_TRUE(gone.Started());
  ASSERT_EQ(gone.Wait(), 0);
  Keyboard keyboard(gone);
  std::string why;
  auto typed = Clock::now();
  // Not the soak's fault, nor yet the program's: it may be on its way out.
  EXPECT_TRUE(keyboard.Type("\x1b", why)) << why;
  EXPECT_TRUE(keyboard.Type("\x1b", why)) << why;
  EXPECT_EQ(keyboard.ClosedYetRunning(typed), "");
  EXPECT_EQ(keyboard.ClosedYetRunning(Clock::now() + seconds(30)),
            "its input closed (cannot write to its input: Broken pipe), yet it did not end");
  signal(SIGPIPE, before);
}

TEST(SoakKeyboardTest, AnyOtherFailedWriteStopsTheRunWithItsReason) {
  test::Process cat(Running({"/bin/cat"}));
  ASSERT_TRUE(cat.Started());
  // Our own end closed: the write fails, and not because of the program.
  cat.CloseInput();
  Keyboard keyboard(cat);
  std::string why;
  EXPECT_FALSE(keyboard.Type("a", why));
  EXPECT_EQ(why, "cannot type into it: its input was not opened or was closed here");
  why.clear();
  const std::vector<Press> presses = {{seconds(0), "a"}};
  auto started = Clock::now();
  EXPECT_FALSE(keyboard.TypeDue(presses, started, started, why));
  EXPECT_NE(why, "");
}

}  // namespace
}  // namespace qxfax::soak
