/*
 * Checks the file-backed memory image from both its ends: test::CreateMemoryImage makes the file
 * and the board's mapping of it, and linux::OpenMemory gives the program's mapping of the same
 * path. Most tests write through one mapping and read through the other, so the image has to exist
 * before the program side opens. The fixture gives each test a directory of its own and names the
 * image in QXFAX_MEMORY; the tests about the default path override that variable and steer by
 * XDG_RUNTIME_DIR instead.
 */
#include "platform/linux/memory_image.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "board/mailbox.h"
#include "tests/support/image_file.h"

namespace qxfax {
namespace {

namespace fs = std::filesystem;

class MemoryImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qxfax-memtest-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/memory";
    setenv("QXFAX_MEMORY", path_.c_str(), 1);
  }
  // Environment variables belong to the whole process and would leak into the next test. Only
  // QXFAX_MEMORY is cleared here; a test that sets XDG_RUNTIME_DIR unsets it itself.
  void TearDown() override {
    unsetenv("QXFAX_MEMORY");
    fs::remove_all(dir_);
  }
  std::string dir_, path_;
};

TEST_F(MemoryImageTest, TwoMappingsShareTheBoardWindow) {
  std::string error;
  auto board_side = test::CreateMemoryImage(path_, error);
  ASSERT_TRUE(board_side) << error;
  auto program_side = linux::OpenMemory(path_, error);
  ASSERT_TRUE(program_side) << error;

  board_side->WriteByte(0xD000, 5, 0xF0);
  EXPECT_EQ(program_side->ReadByte(0xD000, 5), 0xF0);
  // A word lies low byte first, so reading a single byte at the same offset below must give the
  // low half of the length.
  program_side->WriteWord(0xD000, board::BLOCK_LENGTH, board::DATA_BUFFER_LENGTH);
  EXPECT_EQ(board_side->ReadWord(0xD000, board::BLOCK_LENGTH), board::DATA_BUFFER_LENGTH);
  EXPECT_EQ(board_side->ReadByte(0xD000, board::BLOCK_LENGTH), board::DATA_BUFFER_LENGTH & 0xFF);

  // Direct hands out the mapped bytes themselves: storing through the span reaches the board side
  // with no write call in between.
  auto direct = program_side->Direct(0xD000, board::DATA_BUFFER, board::DATA_BUFFER_LENGTH);
  ASSERT_EQ(direct.size(), board::DATA_BUFFER_LENGTH);
  direct[0] = 'x';
  EXPECT_EQ(board_side->ReadByte(0xD000, board::DATA_BUFFER), 'x');
}

TEST_F(MemoryImageTest, AddressesOutsideTheBoardRangeReadAsAnEmptyBus) {
  std::string error;
  auto board_side = test::CreateMemoryImage(path_, error);
  ASSERT_TRUE(board_side) << error;
  board_side->WriteByte(0xF000, 0, 0x12);  // the board side maps all of it
  board_side->WriteByte(0x7000, 0, 0x34);
  auto program_side = linux::OpenMemory(path_, error);
  ASSERT_TRUE(program_side) << error;
  EXPECT_EQ(program_side->ReadByte(0xF000, 0), 0xFF);
  EXPECT_EQ(program_side->ReadByte(0x7000, 0), 0xFF);
  // A write outside the range is dropped, not stored: the board still reads its own 0x34 there.
  program_side->WriteByte(0x7000, 0, 0x56);
  EXPECT_EQ(board_side->ReadByte(0x7000, 0), 0x34);
  // Segment times 16 plus offset: 0xEFF00 + 0x100 is 0xF0000, the very address 0xF000:0 that read
  // as empty above. The segment alone looks to be below it, so the offset has to count in the
  // range check.
  EXPECT_TRUE(program_side->Direct(0xEFF0, 0x100, 0x100).empty());
}

// Anyone who may write the image may cut it short while a program runs. What
// the file no longer reaches is an empty bus to the program, not a SIGBUS.
TEST_F(MemoryImageTest, AnImageCutShortReadsAsAnEmptyBusFromWhereItEnds) {
  struct Case {
    const char* name;
    off_t cut_to;
    uint8_t low_window;  // what 0x8000:5 reads afterwards
  };
  // The two bytes written below lie at 0x80005 and 0xD0005. A cut to 0xC8000 falls between them,
  // so the low one survives; a cut to 4096 takes both.
  const Case kCases[] = {
      {"behind_the_first_window", 0xC8000, 0x11},
      {"before_any_window", 4096, 0xFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    {
      // The board's handle ends with this block, and the values stay in the file for the program
      // side to find.
      auto board_side = test::CreateMemoryImage(path_, error);
      ASSERT_TRUE(board_side) << error;
      board_side->WriteByte(0x8000, 5, 0x11);
      board_side->WriteByte(0xD000, 5, 0xF0);
    }
    auto program_side = linux::OpenMemory(path_, error);
    ASSERT_TRUE(program_side) << error;
    // Shows that the byte was there and readable through this mapping, so the 0xFF after the cut
    // can only come from the cut.
    EXPECT_EQ(program_side->ReadByte(0xD000, 5), 0xF0);
    ASSERT_EQ(truncate(path_.c_str(), c.cut_to), 0);

    EXPECT_EQ(program_side->ReadByte(0xD000, 5), 0xFF);
    EXPECT_EQ(program_side->ReadWord(0xD000, board::BLOCK_LENGTH), 0xFFFF);
    // The write must neither end the program nor stick: the next read gives 0xFF again, not 0x05.
    program_side->WriteByte(0xD000, 5, 0x05);
    EXPECT_EQ(program_side->ReadByte(0xD000, 5), 0xFF);
    EXPECT_TRUE(program_side->Direct(0xD000, board::DATA_BUFFER, board::DATA_BUFFER_LENGTH).empty());
    // Left unset on purpose of the check: each 0xFF found in it below was put there by CopyOut.
    uint8_t block[16];
    program_side->CopyOut(0xD000, board::DATA_BUFFER, block);
    for (uint8_t b : block) EXPECT_EQ(b, 0xFF);
    // Losing the upper part must not cost the program what the file still holds, read through the
    // same mapping.
    EXPECT_EQ(program_side->ReadByte(0x8000, 5), c.low_window);
    // The next case makes its image anew, at full length, where nothing is left of this one.
    std::filesystem::remove(path_);
  }
}

// Only the watched mapping is mended: a SIGBUS from anywhere else still ends
// the program as it always has.
TEST_F(MemoryImageTest, ABusErrorElsewhereStillEndsTheProgram) {
  std::string error;
  auto board_side = test::CreateMemoryImage(path_, error);
  ASSERT_TRUE(board_side) << error;
  // The mapping is opened first, so that its SIGBUS handling is in place when the signal comes.
  // raise sends one that no access to the mapping caused. EXPECT_DEATH runs it in a child process,
  // and the empty pattern accepts whatever that prints.
  auto program_side = linux::OpenMemory(path_, error);
  ASSERT_TRUE(program_side) << error;
  // Under the sanitizers it is their handler that ends it, with a report.
  EXPECT_DEATH(raise(SIGBUS), "");
}

TEST_F(MemoryImageTest, ANamedPathNeedsNoPrivateDirectory) {
  unsetenv("QXFAX_MEMORY");
  // mkdtemp makes the directory 0700, so it has to be opened up first. The same mode on the
  // default folder is refused in DefaultDirectoryMustBePrivate; a path outside the default is not
  // held to it.
  chmod(dir_.c_str(), 0755);
  std::string error;
  ASSERT_NE(test::CreateMemoryImage(path_, error), nullptr) << error;
  EXPECT_NE(linux::OpenMemory(path_, error), nullptr) << error;
}

// No image is created here, so opening fails, and the message has to hold both the path tried and
// the word faxboard.
TEST_F(MemoryImageTest, MissingImageSaysWhereItLooked) {
  std::string error;
  EXPECT_EQ(linux::OpenMemory(path_, error), nullptr);
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  EXPECT_NE(error.find("faxboard"), std::string::npos) << error;
}

// Only the image nobody named is the default, which lives in a folder of
// ours; an empty QXFAX_MEMORY names nothing.
TEST_F(MemoryImageTest, ThePathSaysWhetherItIsTheDefault) {
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  const std::string default_path = dir_ + "/qxfax/memory";
  struct Case {
    std::optional<std::string> memory;  // QXFAX_MEMORY; nothing: unset
    std::string path;
    bool is_default;
  };
  const Case kCases[] = {
      {std::nullopt, default_path, true},
      {"", default_path, true},
      {"/somewhere/memory", "/somewhere/memory", false},
      // Named, even where the default would be: the user's business.
      {default_path, default_path, false},
  };
  for (const auto& c : kCases) {
    // Unset and set to nothing are different states of the environment, so they take separate
    // branches, though both must lead to the default.
    if (c.memory) {
      setenv("QXFAX_MEMORY", c.memory->c_str(), 1);
    } else {
      unsetenv("QXFAX_MEMORY");
    }
    linux::ImagePath image = linux::MemoryImagePath();
    EXPECT_EQ(image.path, c.path) << c.memory.value_or("(unset)");
    EXPECT_EQ(image.is_default, c.is_default) << c.memory.value_or("(unset)");
  }
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(MemoryImageTest, DefaultDirectoryMustBePrivate) {
  unsetenv("QXFAX_MEMORY");
  setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  fs::create_directory(dir_ + "/qxfax");
  // create_directory leaves the mode to the umask; chmod makes it exactly 0755.
  chmod((dir_ + "/qxfax").c_str(), 0755);
  EXPECT_EQ(linux::MemoryImagePath().path, dir_ + "/qxfax/memory");
  std::string error;
  // Creating the image in the open folder works; it is OpenMemory that refuses it.
  ASSERT_NE(test::CreateMemoryImage(linux::MemoryImagePath().path, error), nullptr) << error;
  EXPECT_EQ(linux::OpenMemory(linux::MemoryImagePath().path, error), nullptr);
  EXPECT_NE(error.find("0700"), std::string::npos) << error;
  // Nothing but the mode changes between the refusal and this success, so the mode alone was the
  // reason.
  chmod((dir_ + "/qxfax").c_str(), 0700);
  EXPECT_NE(linux::OpenMemory(linux::MemoryImagePath().path, error), nullptr) << error;

  // The real folder has to go before a link can take its name.
  fs::remove_all(dir_ + "/qxfax");
  fs::create_directory(dir_ + "/elsewhere");
  fs::create_directory_symlink(dir_ + "/elsewhere", dir_ + "/qxfax");
  // There is no image behind the link either, so a null result alone would prove little; the
  // message has to name the link as the reason.
  EXPECT_EQ(linux::OpenMemory(linux::MemoryImagePath().path, error), nullptr);
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace qxfax
