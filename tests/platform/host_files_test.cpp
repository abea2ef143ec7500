/*
 * Checks how DOS file names are turned into host paths, and how files are opened, made and read
 * through them. The mapping is tested first as plain text, with no file touched. The later tests
 * build a temporary folder that stands for the root of the DOS drive and give it to a HostFiles,
 * whose Open and Create return a handle for Read, Write, Seek and Close, or -1 on failure. The
 * last two tests cover the hint for a failed open, first as a returned string and then as it is
 * printed to stderr.
 */
#include "platform/linux/host_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qxfax {
namespace {

namespace fs = std::filesystem;

// A name from the root is put under the drive's folder, while a relative one keeps no trace of it;
// a drive letter is dropped in both. In "\fax\..\..\..\etc\passwd" the first ".." takes back
// "fax", the other two have nothing left to take, and "/d/etc/passwd" results.
TEST(HostPath, MapsDosNamesToHostPaths) {
  struct Case {
    const char* dos;
    const char* root;
    const char* host;
  };
  const Case kCases[] = {
      {"\\fax\\config.fax", "/srv/drive", "/srv/drive/fax/config.fax"},
      {"\\fax\\config.fax", "/srv/drive/", "/srv/drive/fax/config.fax"},
      {"\\fax\\config.fax", "/", "/fax/config.fax"},
      {"C:\\fax\\receive.1", "/d", "/d/fax/receive.1"},
      {"letter.txt", "/d", "letter.txt"},
      {"sub\\letter.txt", "/d", "sub/letter.txt"},
      {"a:letter.txt", "/d", "letter.txt"},
      {"", "/d", ""},
      // As on DOS, ".." at the root of the drive stays there: no name from
      // the root leads out of the drive.
      {"\\..\\outside.txt", "/d", "/d/outside.txt"},
      {"C:\\..\\..\\outside.txt", "/d", "/d/outside.txt"},
      {"\\fax\\..\\..\\..\\etc\\passwd", "/d", "/d/etc/passwd"},
      {"\\..\\etc\\passwd", "/", "/etc/passwd"},
      {"\\fax\\old\\..\\.\\config.fax", "/d", "/d/fax/config.fax"},
      {"\\..", "/d", "/d"},
      // A relative name goes from the working directory, as it always has.
      {"..\\letter.txt", "/d", "../letter.txt"},
  };
  for (const auto& c : kCases) EXPECT_EQ(linux::HostPath(c.dos, c.root), c.host) << c.dos;
}

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  // Takes a host path with slashes, its case kept as written, and makes the folders it needs. That
  // lets a test put a file on disk in another case than the program asks for.
  void Put(const std::string& relative, const std::string& content) {
    fs::create_directories(fs::path(root_ + "/" + relative).parent_path());
    std::ofstream(root_ + "/" + relative, std::ios::binary) << content;
  }
  std::string root_;
};

// Folder and file both differ in case from the name asked for, so each part of the path has to be
// matched by itself.
TEST_F(HostFilesTest, OpenFallsBackToACaseBlindMatchPerComponent) {
  Put("FAX/Config.Fax", "abc");
  linux::HostFiles files(root_);
  int handle = files.Open("\\fax\\config.fax");
  ASSERT_GE(handle, 0);
  uint8_t buffer[8];
  EXPECT_EQ(files.Read(handle, buffer), 3);
  EXPECT_EQ(files.Read(handle, buffer), 0);
  // Seek gives back the new position. From 1, two of the three bytes are left, which the next read
  // returns.
  EXPECT_EQ(files.Seek(handle, 1), 1);
  EXPECT_EQ(files.Read(handle, buffer), 2);
  files.Close(handle);
  EXPECT_EQ(files.Open("\\fax\\missing.fax"), -1);
  EXPECT_EQ(files.Open("\\fax"), -1);  // a directory is not a file
}

// Two files share one name, one inside the drive and one just above it, and their contents tell
// which was opened.
TEST_F(HostFilesTest, ANameFromTheRootNeverLeavesTheDrive) {
  Put("outside.txt", "not yours");
  Put("drive/outside.txt", "the drive's own");
  linux::HostFiles files(root_ + "/drive");
  int handle = files.Open("\\..\\outside.txt");
  ASSERT_GE(handle, 0);
  uint8_t buffer[32];
  int32_t n = files.Read(handle, buffer);
  // A failed read gives -1, which would make the end of the range lie before its start, so it
  // counts as no bytes.
  EXPECT_EQ(std::string(buffer, buffer + (n > 0 ? n : 0)), "the drive's own");
  files.Close(handle);
  // Now only the file above the drive is left, and the same name must fail rather than find it.
  std::filesystem::remove(root_ + "/drive/outside.txt");
  EXPECT_EQ(files.Open("\\..\\outside.txt"), -1);
  int made = files.Create("\\..\\..\\made.txt");
  ASSERT_GE(made, 0);
  EXPECT_EQ(files.Close(made), 0);
  EXPECT_TRUE(fs::exists(root_ + "/drive/made.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/made.txt"));
}

// The existing RECEIVE.1 is found despite its case and emptied: "new" alone remains of the longer
// old text, and no second file in lower case appears beside it.
TEST_F(HostFilesTest, CreateReplacesAnExistingFileFromItsFirstByte) {
  Put("fax/RECEIVE.1", "old contents");
  linux::HostFiles files(root_);
  int handle = files.Create("\\fax\\receive.1");
  ASSERT_GE(handle, 0);
  const uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_EQ(files.Write(handle, data), 3);
  EXPECT_EQ(files.Close(handle), 0);
  std::ifstream in(root_ + "/fax/RECEIVE.1", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "new");
  EXPECT_FALSE(fs::exists(root_ + "/fax/receive.1"));
}

TEST_F(HostFilesTest, FailuresAreReportedAsMinusOne) {
  linux::HostFiles files(root_);
  EXPECT_EQ(files.Create("\\nowhere\\file"), -1);
  EXPECT_EQ(files.Read(-1, {}), -1);
  // Every write to /dev/full fails for want of space. The descriptor goes straight to HostFiles,
  // so a handle here is a host file descriptor.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(files.Write(full, data), -1);
  EXPECT_EQ(files.Close(full), 0);
  // A close is an answer too: one of a handle that is not open is an error.
  EXPECT_EQ(files.Close(full), -1);
  EXPECT_EQ(files.Close(-1), -1);
}

// A first run without its settings file says where it looked, and what
// would move the place.
TEST_F(HostFilesTest, AFailedOpenHintNamesTheHostPathTried) {
  // A folder bearing the file's name, under a root of its own, so that the cases using root_
  // itself still have nothing at that path.
  fs::create_directories(root_ + "/dir/fax/config.fax");
  const std::string cwd = fs::current_path().string();
  struct Case {
    const char* dos;
    std::string root;
    // The errno value is handed in, so no open has to fail first; ENOENT and EISDIR choose between
    // the two wordings.
    int error;
    std::string hint;
  };
  const Case kCases[] = {
      {"\\fax\\config.fax", root_, ENOENT,
       "no " + root_ + "/fax/config.fax (set QXFAX_DRIVE to the folder that stands for the DOS drive's root)"},
      {"\\fax\\config.fax", "/", ENOENT,
       "no /fax/config.fax (set QXFAX_DRIVE to the folder that stands for the DOS drive's root)"},
      {"config.fax", root_, ENOENT, "no " + cwd + "/config.fax (it is read from the working directory)"},
      // Something is there: "no" would send the user looking in vain.
      {"\\fax\\config.fax", root_ + "/dir", EISDIR,
       "cannot open " + root_ + "/dir/fax/config.fax: " + std::strerror(EISDIR)},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(linux::OpenFailureHint(c.dos, c.root, c.error), c.hint) << c.dos << " under " << c.root;
  }
}

// Of three failing opens, the first is for another name and stays silent, the second prints the
// hint, and the third prints nothing more. Comparing the whole captured text proves all three at
// once.
TEST_F(HostFilesTest, OnlyTheWatchedNameGetsItsHintAndOnlyOnce) {
  linux::HostFiles files(root_);
  files.HintOnFailedOpen("faxcmd", "\\fax\\config.fax");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(files.Open("\\fax\\letter.txt"), -1);
  EXPECT_EQ(files.Open("\\fax\\config.fax"), -1);
  EXPECT_EQ(files.Open("\\fax\\config.fax"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "faxcmd: no " + root_ +
                "/fax/config.fax (set QXFAX_DRIVE to the folder that stands for the DOS drive's root)\n");

  // A directory where the file should be is named as what it is.
  fs::create_directories(root_ + "/fax/config.fax");
  // A new object, because the first one has already given its only hint.
  linux::HostFiles other(root_);
  other.HintOnFailedOpen("faxcmd", "\\fax\\config.fax");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(other.Open("\\fax\\config.fax"), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "faxcmd: cannot open " + root_ + "/fax/config.fax: " + std::strerror(EISDIR) + "\n");
}

}  // namespace
}  // namespace qxfax
