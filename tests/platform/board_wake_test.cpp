// The board's wake-up: a program that wrote to a board's window wakes that
// board at its idle, and only then; a board asleep on its word is woken; an
// image without the page, a file cut short and a descriptor that may not
// write leave the programs working, unwoken.
#include "platform/linux/board_wake.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "board/mailbox.h"
#include "platform/linux/host_idle.h"
#include "platform/linux/program_memory.h"
#include "tests/support/image_file.h"

namespace qxfax::linux {
namespace {

constexpr uint16_t kSegment = 0xD000;
constexpr uint16_t kOtherSegment = 0xD080;

struct WindowCase {
  uint16_t segment;
  std::optional<std::size_t> window;
};

const WindowCase kWindows[] = {
    {0x8000, 0},  {0x8080, 1},  {0xD000, 160}, {0xEF80, 223},
    {0x7F80, std::nullopt},  // below the board memory
    {0xF000, std::nullopt},  // the BIOS's, where the words lie
    {0x8040, std::nullopt},  // inside a window, not at its start
    {0xFFFF, std::nullopt},
};

TEST(WakeWindow, EachBoardSegmentHasAWordOfItsOwnAndNothingElseHasOne) {
  for (const WindowCase& c : kWindows) {
    EXPECT_EQ(WakeWindow(c.segment), c.window) << std::hex << c.segment;
  }
}

// Returns the state letter of one of this process's threads (R, S, ...).
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// An image with the window at kSegment held as faxboard holds it, the
// programs' memory over it, and the board's word seen through a mapping of
// the wake-up page of its own.
class BoardWakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-wake-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/memory";
    std::string error;
    board_memory_ = test::CreateMemoryImage(path_, error);
    ASSERT_NE(board_memory_, nullptr) << error;
    board_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(board_, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kSegment) * 16;
    lock.l_len = board::MAILBOX_LENGTH;
    ASSERT_EQ(fcntl(board_, F_OFD_SETLK, &lock), 0);
    void* page = mmap(nullptr, WAKE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, board_, WAKE_PAGE);
    ASSERT_NE(page, MAP_FAILED);
    page_ = static_cast<uint32_t*>(page);
    setenv("QXFAX_MEMORY", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QXFAX_MEMORY");
    if (page_ != nullptr) munmap(page_, WAKE_PAGE_BYTES);
    close(board_);
    std::filesystem::remove_all(dir_);
  }
  uint32_t& Word(uint16_t segment) { return page_[*WakeWindow(segment)]; }
  uint32_t WordNow(uint16_t segment) {
    return std::atomic_ref<uint32_t>(Word(segment)).load();
  }

  std::string dir_;
  std::string path_;
  std::unique_ptr<MappedMemory> board_memory_;
  int board_ = -1;
  uint32_t* page_ = nullptr;
};

struct ProgramCase {
  const char* what;
  std::function<void(platform::PhysicalMemory&)> act;
  bool wakes;
};

const ProgramCase kPrograms[] = {
    {"reads the window", [](platform::PhysicalMemory& m) { m.ReadByte(kSegment, board::COMMAND); }, false},
    {"copies the window out",
     [](platform::PhysicalMemory& m) {
       uint8_t block[16];
       m.CopyOut(kSegment, board::DATA_BUFFER, block);
     },
     false},
    {"posts a code", [](platform::PhysicalMemory& m) { m.WriteByte(kSegment, board::COMMAND, 0xFF); }, true},
    {"writes a word", [](platform::PhysicalMemory& m) { m.WriteWord(kSegment, board::BLOCK_LENGTH, 7); }, true},
    {"copies a block in",
     [](platform::PhysicalMemory& m) {
       const uint8_t block[3] = {1, 2, 3};
       m.CopyIn(kSegment, board::DATA_BUFFER, block);
     },
     true},
    {"takes the data buffer to fill it",
     [](platform::PhysicalMemory& m) { m.Direct(kSegment, board::DATA_BUFFER, 100); }, true},
    {"writes to a window nobody serves",
     [](platform::PhysicalMemory& m) { m.WriteByte(kOtherSegment, board::COMMAND, 0xFF); }, false},
};

TEST_F(BoardWakeTest, AnIdleWakesTheBoardAProgramWroteToOnceAndOnlyThen) {
  for (const ProgramCase& c : kPrograms) {
    ProgramMemory memory("test", HintTime::HELD);
    memory.ReadByte(kSegment, board::SIGNATURE);  // the search for the board opens it
    uint32_t before = WordNow(kSegment);
    uint32_t other_before = WordNow(kOtherSegment);
    c.act(memory);
    WakeAtIdle();
    EXPECT_EQ(WordNow(kSegment), before + (c.wakes ? 1 : 0)) << c.what;
    EXPECT_EQ(WordNow(kOtherSegment), other_before) << c.what;
    // Nothing written since: the next idle wakes nobody.
    WakeAtIdle();
    EXPECT_EQ(WordNow(kSegment), before + (c.wakes ? 1 : 0)) << c.what << ", idle again";
  }
}

TEST_F(BoardWakeTest, AProgramGoneWakesNobodyAtAnotherProgramsIdle) {
  {
    ProgramMemory memory("test", HintTime::HELD);
    memory.WriteByte(kSegment, board::COMMAND, 0xFF);
  }
  uint32_t before = WordNow(kSegment);
  WakeAtIdle();
  EXPECT_EQ(WordNow(kSegment), before);
}

// Each of the programs' idle services, with what the board, asleep on its
// word, sees of a post made before it.
struct IdleCase {
  const char* what;
  std::function<void()> idle;
};

TEST_F(BoardWakeTest, AnIdleAfterAPostWakesTheBoardAsleepOnItsWord) {
  const IdleCase idles[] = {
      {"faxcmd's idle count", [] { HostIdle("test").Count(); }},
      {"demokit's wait on the ticks", [] { PacedTicks(nullptr).Read(); }},
  };
  for (const IdleCase& c : idles) {
    ProgramMemory memory("test", HintTime::HELD);
    memory.ReadByte(kSegment, board::SIGNATURE);
    WakeWait wait(&Word(kSegment));
    ASSERT_TRUE(wait.CanBeWoken());
    std::atomic<pid_t> sleeper = 0;
    WakeEnd end = WakeEnd::TIMED_OUT;
    // Long enough that only the wake-up can end it while the test runs.
    std::thread board([&] {
      sleeper = gettid();
      end = wait.Wait(std::chrono::seconds(60));
    });
    while (sleeper == 0 || ThreadState(sleeper) != 'S') std::this_thread::yield();
    memory.WriteByte(kSegment, board::COMMAND, 0xFF);
    c.idle();
    board.join();
    EXPECT_EQ(end, WakeEnd::WOKEN) << c.what;
  }
}

TEST_F(BoardWakeTest, APostWhileTheBoardLookedEndsItsNextWaitAtOnce) {
  ProgramMemory memory("test", HintTime::HELD);
  WakeWait wait(&Word(kSegment));
  memory.WriteByte(kSegment, board::COMMAND, 0xFF);
  WakeAtIdle();
  EXPECT_EQ(wait.Wait(std::chrono::seconds(60)), WakeEnd::WOKEN);
  // That bump is spent: the next wait runs out.
  EXPECT_EQ(wait.Wait(std::chrono::milliseconds(1)), WakeEnd::TIMED_OUT);
}

TEST_F(BoardWakeTest, WordsLeftByEarlierBoardsAreWhereTheBoardStarts) {
  // An image used before: its words hold counts of old, the last at the top.
  for (std::size_t i = 0; i < WAKE_PAGE_BYTES / 4; ++i) page_[i] = 0xFFFFFFFF;
  ProgramMemory memory("test", HintTime::HELD);
  WakeWait wait(&Word(kSegment));
  EXPECT_EQ(wait.Wait(std::chrono::milliseconds(1)), WakeEnd::TIMED_OUT);
  memory.WriteByte(kSegment, board::COMMAND, 0xFF);
  WakeAtIdle();
  EXPECT_EQ(WordNow(kSegment), 0u);
  EXPECT_EQ(wait.Wait(std::chrono::seconds(60)), WakeEnd::WOKEN);
}

TEST_F(BoardWakeTest, AnImageTooShortForThePageServesUnwoken) {
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(WAKE_PAGE)), 0);
  std::string error;
  EXPECT_EQ(WakeSender::Map(board_, error), nullptr);
  EXPECT_NE(error, "");
  ProgramMemory memory("test", HintTime::HELD);
  board_memory_->WriteByte(kSegment, board::RESULT, 0x42);
  memory.WriteByte(kSegment, board::COMMAND, 0x01);
  WakeAtIdle();
  EXPECT_EQ(memory.ReadByte(kSegment, board::RESULT), 0x42);
  EXPECT_EQ(board_memory_->ReadByte(kSegment, board::COMMAND), 0x01);
}

TEST_F(BoardWakeTest, AWordTheFileNoLongerHoldsIsRefusedNotABusError) {
  std::string error;
  std::unique_ptr<WakeSender> sender = WakeSender::Map(board_, error);
  ASSERT_NE(sender, nullptr) << error;
  EXPECT_TRUE(sender->Wake(*WakeWindow(kSegment)));
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(WAKE_PAGE)), 0);
  EXPECT_FALSE(sender->Wake(*WakeWindow(kSegment)));
  EXPECT_FALSE(sender->Wake(224));  // beyond the last window
}

TEST_F(BoardWakeTest, ADescriptorThatMayNotWriteGetsNoWakeUp) {
  int reader = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_EQ(WakeSender::Map(reader, error), nullptr);
  EXPECT_NE(error, "");
  close(reader);
}

TEST(WakeWait, WithoutAWordEveryWaitIsASleepThatRunsOut) {
  WakeWait wait(nullptr);
  EXPECT_FALSE(wait.CanBeWoken());
  EXPECT_EQ(wait.Wait(std::chrono::microseconds(100)), WakeEnd::TIMED_OUT);
}

}  // namespace
}  // namespace qxfax::linux
