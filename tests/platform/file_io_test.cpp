// Whole-file reads with their limits and refusals, and whole-buffer writes
// through writes that take part or nothing.
#include "platform/linux/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qxfax {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder of its own, so names such as "file" can come up in several
// tests without meeting.
class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-fileio-XXXXXX";
    // mkdtemp writes the made name into pattern, which is why that is an array and not a literal.
    // A failed assertion here keeps the test body from running without a folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary, closed at the end of its statement, so the bytes are in the file
  // before the path is returned. Putting a name again replaces the old contents, which lets a loop
  // over cases reuse one name.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir_;
};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(FileIoTest, ReadsAWholeFileUpToItsLimit) {
  // Longer than one piece, so that the pieces are joined in order.
  std::string big(200000, 'x');
  // Marks stand 997 bytes apart with changing letters: 'a' at 0, 'j' at 997 (997 % 26 is 9), 's'
  // at 1994. In a run of plain x, pieces lost or joined in the wrong order could go unseen.
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    std::string bytes;
    // The limit is inclusive: 5 bytes pass a limit of 5, and an empty file passes a limit of 0.
    std::size_t most;
  };
  const Case kCases[] = {
      {"empty", "", 0},
      {"exactly at the limit", "12345", 5},
      {"under the limit", "12", 5},
      {"many pieces, no limit", big, SIZE_MAX},
      {"many pieces, at the limit", big, big.size()},
  };
  for (const auto& c : kCases) {
    std::string error;
    linux::ReadRules rules;
    rules.most = c.most;
    auto bytes = linux::ReadFile(Put("file", c.bytes), rules, error);
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(bytes) << c.name << ": " << error;
    EXPECT_EQ(*bytes, Bytes(c.bytes)) << c.name;
  }
}

TEST_F(FileIoTest, RefusesWhatItCannotOrMayNotRead) {
  std::string file = Put("file", "123456");
  std::string link = dir_ + "/link";
  fs::create_symlink(file, link);
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    // Filled by position: the longest length allowed, whether links are followed, and whether only
    // a regular file will do. A change in the order of the fields in ReadRules would change what
    // these cases ask for.
    linux::ReadRules rules;
    std::string says;
  };
  const Case kCases[] = {
      {"a missing file", dir_ + "/missing", {}, "cannot open " + dir_ + "/missing: No such file"},
      {"longer than the limit",
       file,
       {5, true, false},
       file + " is too long: it is 6 bytes long, longer than 5 bytes"},
      {"a link where links are refused", link, {SIZE_MAX, false, false}, "cannot open " + link},
      // Refused at once, not waited on for a writer.
      {"a FIFO where only a regular file will do",
       fifo,
       {SIZE_MAX, true, true},
       fifo + " is not a regular file"},
      {"a folder where only a regular file will do",
       dir_,
       {SIZE_MAX, true, true},
       dir_ + " is not a regular file"},
      {"a folder read as it is", dir_, {}, "cannot read " + dir_ + ": Is a directory"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(linux::ReadFile(c.path, c.rules, error)) << c.name;
    // A search and not a comparison, since some cases give just the start of the message and leave
    // the system's reason open.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  // The same link is read under the default rules, so its refusal above came from the rule and not
  // from a broken link.
  EXPECT_TRUE(linux::ReadFile(link, {}, error)) << "links followed: " << error;
}

// A file whose length fstat does not know, read from a pipe, is held to
// the limit as it comes.
TEST_F(FileIoTest, APipeLongerThanTheLimitIsRefusedAsItIsRead) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "123456", 6), 6);
  // With the writing end closed, a reader gets an end of file after the six bytes instead of
  // waiting for more.
  close(ends[1]);
  // Names the open pipe by a path, as ReadFile takes no descriptor. The reading end has to stay
  // open until the read is over, or the path leads nowhere.
  std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
  std::string error;
  linux::ReadRules rules;
  rules.most = 5;
  EXPECT_FALSE(linux::ReadFile(path, rules, error));
  EXPECT_NE(error.find("is too long: it is longer than 5 bytes"), std::string::npos) << error;
  close(ends[0]);
}

TEST_F(FileIoTest, ReadPiecesSaysWhichFileItRead) {
  std::string path = Put("file", "abc");
  struct stat seen {
  }, st{};
  std::string joined, error;
  auto piece = [&joined](std::span<const uint8_t> bytes) {
    joined.append(bytes.begin(), bytes.end());
  };
  ASSERT_TRUE(linux::ReadPieces(path, {}, piece, &seen, error)) << error;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(joined, "abc");
  // An inode number is unique only within its device, so both numbers are needed to tell that it
  // is the same file.
  EXPECT_EQ(seen.st_ino, st.st_ino);
  EXPECT_EQ(seen.st_dev, st.st_dev);
}

TEST_F(FileIoTest, WriteAllGoesOnAfterShortWritesAndSaysWhyItStops) {
  struct Case {
    const char* name;
    std::vector<ssize_t> takes;  // what each write takes; -1: fails with EIO, -2: EINTR
    bool all;
    int errno_after;
  };
  const Case kCases[] = {
      {"a byte at a time", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, 0},
      {"interrupted, then the rest", {-2, 4, -2, 6}, true, 0},
      {"a write that takes nothing: a full disk", {3, 0}, false, ENOSPC},
      {"a write that fails", {3, -1}, false, EIO},
  };
  const std::string data = "0123456789";
  for (const auto& c : kCases) {
    std::string written;
    std::size_t call = 0;
    // Plays the part of write(2) from the list in takes. In the interrupted case the first call
    // fails with EINTR, the second takes "0123", the third is interrupted again and the fourth
    // takes "456789".
    linux::WriteBytes write = [&](int, const void* bytes, std::size_t length) -> ssize_t {
      // Calls past the end of the list fail with EIO, so a loop that goes on too long ends in a
      // failed test and not in a hang.
      ssize_t take = call < c.takes.size() ? c.takes[call] : -1;
      ++call;
      if (take == -1) errno = EIO;
      if (take == -2) errno = EINTR;
      if (take < 0) return -1;
      take = std::min<ssize_t>(take, static_cast<ssize_t>(length));
      written.append(static_cast<const char*>(bytes), static_cast<std::size_t>(take));
      return take;
    };
    errno = 0;
    EXPECT_EQ(linux::WriteAll(-1, data.data(), data.size(), write), c.all) << c.name;
    if (c.all) {
      EXPECT_EQ(written, data) << c.name;
    } else {
      EXPECT_EQ(errno, c.errno_after) << c.name;
      // Both failing cases take three bytes first, so "012" is what must have gone out before the
      // stop.
      EXPECT_EQ(written, data.substr(0, 3)) << c.name;
    }
  }
}

TEST_F(FileIoTest, WriteAllWritesAFile) {
  std::string path = dir_ + "/out";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string data(100000, 'q');
  EXPECT_TRUE(linux::WriteAll(fd, data.data(), data.size()));
  close(fd);
  std::string error;
  EXPECT_EQ(linux::ReadFile(path, {}, error), Bytes(data)) << error;
}

// A new file is one that was not there: its name as asked with letters of
// its own between, the umask taken from its mode, never through a link, and
// no name that a file or a link already has.
TEST_F(FileIoTest, CreateNewFileMakesOnlyAFileThatWasNotThere) {
  // The umask belongs to the whole process, so the destructor puts it back even when an assertion
  // leaves the test early. With 027 set, the 0666 asked for below becomes 0640.
  struct KeptUmask {
    mode_t before = umask(027);
    ~KeptUmask() { umask(before); }
  } kept;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string made;
    int fd = linux::CreateNewFile(dir_ + "/.page.", ".part", O_RDWR, 0666, made);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
    std::string name = fs::path(made).filename();
    // Six letters go between prefix and suffix: 6 + 6 + 5 makes 17 characters.
    ASSERT_EQ(name.size(), std::string(".page.").size() + 6 + std::string(".part").size()) << name;
    EXPECT_EQ(name.rfind(".page.", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".part")) << name;
    struct stat st {};
    // lstat and not stat, so that a link would show as a link instead of as the file behind it.
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    names.push_back(name);
  }
  // adjacent_find sees only neighbours, so the names are sorted first to bring equal ones
  // together.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());

  std::string made;
  errno = 0;
  EXPECT_EQ(linux::CreateNewFile(dir_ + "/missing/.page.", "", O_WRONLY, 0644, made), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Errno, NamesWhatFailedAndWhy) {
  errno = ENOENT;
  EXPECT_EQ(linux::Errno("cannot open x"), "cannot open x: No such file or directory");
}

}  // namespace
}  // namespace qxfax
