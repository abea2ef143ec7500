// The memory image as faxboard takes it: made when missing, used only when
// it is plainly an image of this user's, and a file cut short under the
// board read as an empty bus rather than a bus error.
#include "emulator/image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/mailbox.h"
#include "emulator/window.h"
#include "platform/linux/board_wake.h"
#include "platform/linux/memory_image.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using emulator::BoardImage;

constexpr uint16_t SEGMENT = 0xD000;
constexpr std::size_t WINDOW_AT = std::size_t{SEGMENT} * 16;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeFile(const std::string& path, std::size_t length, char fill = 'p') {
  std::ofstream(path, std::ios::binary) << std::string(length, fill);
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ImageTest, AMissingImageIsMadeWholeForTheUserAlone) {
  std::string path = dir_ + "/memory";
  std::string error;
  auto image = BoardImage::Open(path, false, SEGMENT, error);
  ASSERT_TRUE(image) << error;
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(linux::IMAGE_SIZE));
  EXPECT_LT(st.st_blocks * 512, st.st_size / 2);
  // Made under another name and linked into place: nothing else is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  image->Window()[board::COMMAND] = 0x42;
  image.reset();
  EXPECT_EQ(Slurp(path)[WINDOW_AT + board::COMMAND], 0x42);
}

// The default image lives in a folder of faxboard's own, made for this
// user alone and refused when others may reach it; a path the user named
// lies in a folder that is the user's business.
TEST_F(ImageTest, OnlyTheDefaultImagesFolderMustBeTheUsersAlone) {
  std::string own = dir_ + "/qxfax";
  std::string error;
  auto made = BoardImage::Open(own + "/memory", true, SEGMENT, error);
  ASSERT_TRUE(made) << error;
  struct stat st {};
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  made.reset();

  chmod(own.c_str(), 0755);
  EXPECT_FALSE(BoardImage::Open(own + "/memory", true, SEGMENT, error));
  EXPECT_NE(error.find("0700"), std::string::npos) << error;
  error.clear();
  EXPECT_TRUE(BoardImage::Open(own + "/memory", false, SEGMENT, error)) << error;
  chmod(own.c_str(), 0700);
  EXPECT_TRUE(BoardImage::Open(own + "/memory", true, SEGMENT, error)) << error;

  fs::remove_all(own);
  fs::create_directory(dir_ + "/elsewhere");
  fs::create_directory_symlink(dir_ + "/elsewhere", own);
  EXPECT_FALSE(BoardImage::Open(own + "/memory", true, SEGMENT, error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir_ + "/elsewhere"));
}

TEST_F(ImageTest, AnImageOfTheUsersIsUsedAsItIs) {
  std::string path = dir_ + "/memory";
  MakeFile(path, linux::IMAGE_SIZE, 'i');
  std::string error;
  auto image = BoardImage::Open(path, false, SEGMENT, error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->Window()[board::SIGNATURE], 'i');
  EXPECT_EQ(Slurp(path), std::string(linux::IMAGE_SIZE, 'i'));
}

TEST_F(ImageTest, AnythingButAnImageIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& dir);
    const char* says;
  };
  const Case kCases[] = {
      {"photo.jpg", [](const std::string& path, const std::string&) { MakeFile(path, 5000); },
       "5000 bytes"},
      {"empty", [](const std::string& path, const std::string&) { MakeFile(path, 0); },
       "0 bytes"},
      {"long", [](const std::string& path, const std::string&) {
         MakeFile(path, linux::IMAGE_SIZE + 1);
       }, "bytes, not a memory image"},
      {"link", [](const std::string& path, const std::string& dir) {
         MakeFile(dir + "/target", linux::IMAGE_SIZE);
         ASSERT_EQ(symlink((dir + "/target").c_str(), path.c_str()), 0);
       }, "symbolic link"},
      {"dangling", [](const std::string& path, const std::string& dir) {
         ASSERT_EQ(symlink((dir + "/nowhere").c_str(), path.c_str()), 0);
       }, "symbolic link"},
      {"folder", [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
       }, "not a regular file"},
      // Opened, a pipe would hold faxboard until somebody wrote to it.
      {"pipe", [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }, "not a regular file"},
  };
  for (const auto& c : kCases) {
    std::string path = dir_ + "/" + c.name;
    c.make(path, dir_);
    auto before = fs::symlink_status(path).type();
    std::string bytes = fs::is_regular_file(fs::symlink_status(path)) ? Slurp(path) : "";
    std::string error;
    EXPECT_FALSE(BoardImage::Open(path, false, SEGMENT, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(fs::symlink_status(path).type(), before) << c.name;
    if (before == fs::file_type::regular) {
      EXPECT_EQ(Slurp(path), bytes) << c.name;
    }
  }
  EXPECT_EQ(Slurp(dir_ + "/target"), std::string(linux::IMAGE_SIZE, 'p'));
  EXPECT_FALSE(fs::exists(dir_ + "/nowhere"));

  std::string error;
  EXPECT_FALSE(BoardImage::Open("/dev/null", false, SEGMENT, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(ImageTest, AnotherUsersImageIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  std::string path = dir_ + "/theirs";
  MakeFile(path, linux::IMAGE_SIZE);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_FALSE(BoardImage::Open(path, false, SEGMENT, error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
  EXPECT_EQ(Slurp(path), std::string(linux::IMAGE_SIZE, 'p'));
}

// The file cut under the window: the board's next access would be a bus
// error. It reads as an empty bus instead, the cut is noted, and the file
// is not grown back to wipe a signature it no longer holds.
TEST_F(ImageTest, AnImageCutUnderTheWindowReadsAsAnEmptyBus) {
  std::string path = dir_ + "/memory";
  std::string error;
  auto image = BoardImage::Open(path, false, SEGMENT, error);
  ASSERT_TRUE(image) << error;
  emulator::Window window(image->Window(), &image->Cut());
  window.CopyIn(board::SIGNATURE, board::SIGNATURE_TEXT);
  EXPECT_FALSE(window.Gone());

  ASSERT_EQ(truncate(path.c_str(), 4096), 0);
  EXPECT_EQ(window.ReadCommand(), 0xFF);
  EXPECT_TRUE(window.Gone());
  window.Write(board::COMMAND, 0x05);
  EXPECT_FALSE(image->WipeCutSignature());
  image.reset();
  EXPECT_EQ(fs::file_size(path), 4096u);
}

// The board's wake-up word is its window's in the page the programs bump:
// a program's bump reaches this board and not one at another segment.
TEST_F(ImageTest, TheBoardsWakeUpWordIsTheOneItsProgramsBump) {
  std::string path = dir_ + "/memory";
  std::string error;
  auto image = BoardImage::Open(path, false, SEGMENT, error);
  ASSERT_TRUE(image) << error;
  auto neighbour = BoardImage::Open(path, false, SEGMENT + 0x80, error);
  ASSERT_TRUE(neighbour) << error;
  ASSERT_NE(image->WakeWord(), nullptr);
  ASSERT_NE(neighbour->WakeWord(), nullptr);
  linux::WakeWait mine(image->WakeWord());
  linux::WakeWait theirs(neighbour->WakeWord());
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto sender = linux::WakeSender::Map(fd, error);
  close(fd);
  ASSERT_TRUE(sender) << error;
  ASSERT_TRUE(sender->Wake(*linux::WakeWindow(SEGMENT)));
  EXPECT_EQ(mine.Wait(std::chrono::seconds(60)), linux::WakeEnd::WOKEN);
  EXPECT_EQ(theirs.Wait(std::chrono::milliseconds(1)), linux::WakeEnd::TIMED_OUT);
}

// A file cut short behind the window but before the wake-up page leaves the
// board its window: it serves on, unwoken, and is not stopped as by a cut
// under the window.
TEST_F(ImageTest, AnImageCutBeforeTheWakeUpPageLeavesTheBoardServing) {
  std::string path = dir_ + "/memory";
  std::string error;
  auto image = BoardImage::Open(path, false, SEGMENT, error);
  ASSERT_TRUE(image) << error;
  emulator::Window window(image->Window(), &image->Cut());
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(linux::WAKE_PAGE)), 0);
  linux::WakeWait wait(image->WakeWord());
  EXPECT_EQ(wait.Wait(std::chrono::milliseconds(1)), linux::WakeEnd::TIMED_OUT);
  window.Write(board::COMMAND, 0x05);
  EXPECT_EQ(window.ReadCommand(), 0x05);
  EXPECT_FALSE(window.Gone());
  EXPECT_FALSE(image->Cut().load());
}

// Mapped without a watch, the first access past a cut would end faxboard
// with a bus error: with every watch taken, the image is refused in one
// line, and taken once a watch is free.
TEST_F(ImageTest, AnImageThatCannotBeWatchedForACutIsRefused) {
  std::string path = dir_ + "/memory";
  std::string error;
  {
    uint8_t watched[linux::CutWatch::MAX_WATCHES] = {};
    std::vector<std::unique_ptr<linux::CutWatch>> held;
    for (auto& byte : watched) {
      held.push_back(linux::CutWatch::Set(&byte, 1, nullptr, error));
      ASSERT_TRUE(held.back()) << error;
    }
    EXPECT_FALSE(BoardImage::Open(path, false, SEGMENT, error));
    EXPECT_NE(error.find("cannot guard memory image " + path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_TRUE(BoardImage::Open(path, false, SEGMENT, error)) << error;
}

}  // namespace
}  // namespace qxfax::test
