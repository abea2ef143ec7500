// Only a window whose lock a live process holds answers: a board that died
// is no board, looked at when it is first reached and again about once a
// second, not on every access.
#include "platform/linux/live_windows.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "board/mailbox.h"
#include "tests/support/fake_memory.h"

namespace qxfax {
namespace {

constexpr uint16_t kSegment = 0xD000;
constexpr int64_t kSecond = linux::LOCK_CHECK_NS;

// An image file to lock windows of, as faxboard does, a clock the test moves
// and the window's bytes in fake memory behind the live windows.
class LiveWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-locks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string path = dir_ + "/memory";
    board_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    program_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(board_, 0);
    ASSERT_GE(program_, 0);
    image_.At(kSegment, 5) = 0xF0;
    image_.At(kSegment, 6) = 0x22;
  }
  void TearDown() override {
    close(board_);
    close(program_);
    std::filesystem::remove_all(dir_);
  }
  // The board takes (or lets go of) the window at segment.
  void Hold(uint16_t segment, bool held = true) {
    struct flock lock {};
    lock.l_type = held ? F_WRLCK : F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(segment) * 16;
    lock.l_len = 2048;
    ASSERT_EQ(fcntl(board_, F_OFD_SETLK, &lock), 0);
  }

  std::string dir_;
  int board_ = -1;
  int program_ = -1;
  test::FakeMemory image_;
  int64_t now_ = 5 * kSecond;
};

TEST_F(LiveWindowsTest, AWindowNobodyHoldsIsAnEmptyBus) {
  linux::LiveWindows windows(image_, program_, [this] { return now_; });
  Hold(0xC800);  // another window's board does not make this one live
  image_.At(0xC800, 5) = 0x33;
  EXPECT_EQ(windows.ReadByte(kSegment, 5), 0xFF);
  EXPECT_EQ(windows.ReadWord(kSegment, 5), 0xFFFF);
  windows.WriteByte(kSegment, 6, 0x01);
  windows.WriteWord(kSegment, board::BLOCK_LENGTH, board::DATA_BUFFER_LENGTH);
  const uint8_t text[] = {1, 2, 3};
  windows.CopyIn(kSegment, 11, text);
  uint8_t out[3] = {};
  windows.CopyOut(kSegment, 5, out);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_TRUE(windows.Direct(kSegment, board::DATA_BUFFER, board::DATA_BUFFER_LENGTH).empty());
  // Nothing reached the image, and none of it was read.
  EXPECT_FALSE(image_.AnyWrite());
  EXPECT_TRUE(image_.ReadAddresses().empty());
  EXPECT_EQ(windows.ReadByte(0xC800, 5), 0x33);
  EXPECT_EQ(image_.ReadAddresses().size(), 1u);
}

TEST_F(LiveWindowsTest, WithoutAnyBoardNothingIsHeld) {
  linux::LiveWindows windows(image_, program_, [this] { return now_; });
  EXPECT_FALSE(windows.AnyHeld());
  Hold(0xEF80);
  EXPECT_TRUE(windows.AnyHeld());
}

TEST_F(LiveWindowsTest, ABoardThatGoesIsSeenWithinASecondAndNotOnEveryAccess) {
  linux::LiveWindows windows(image_, program_, [this] { return now_; });
  Hold(kSegment);
  EXPECT_EQ(windows.ReadByte(kSegment, 5), 0xF0);
  Hold(kSegment, false);  // the board is gone, killed, say
  // Looked at once a second: until then the window still answers.
  now_ += kSecond - 1;
  EXPECT_EQ(windows.ReadByte(kSegment, 5), 0xF0);
  now_ += 1;
  EXPECT_EQ(windows.ReadByte(kSegment, 5), 0xFF);
  EXPECT_TRUE(windows.Direct(kSegment, board::DATA_BUFFER, board::DATA_BUFFER_LENGTH).empty());
  // A board that takes the window again is a board again, at the next look.
  Hold(kSegment);
  EXPECT_EQ(windows.ReadByte(kSegment, 5), 0xFF);
  now_ += kSecond;
  EXPECT_EQ(windows.ReadByte(kSegment, 5), 0xF0);
  EXPECT_EQ(windows.Direct(kSegment, board::DATA_BUFFER, board::DATA_BUFFER_LENGTH).size(), board::DATA_BUFFER_LENGTH);
}

TEST_F(LiveWindowsTest, AStretchOverADeadWindowIsNotReached) {
  linux::LiveWindows windows(image_, program_, [this] { return now_; });
  Hold(kSegment);
  // The live window and the one behind it, which nobody holds.
  EXPECT_TRUE(windows.Direct(kSegment, 2000, 100).empty());
  uint8_t out[100];
  windows.CopyOut(kSegment, 2000, out);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(windows.Direct(kSegment, 1000, 1048).size(), 1048u);
}

}  // namespace
}  // namespace qxfax
