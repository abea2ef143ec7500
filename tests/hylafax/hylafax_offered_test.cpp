// The names of the HylaFAX server's faxes the board has offered, kept in a
// file of its state: there across restarts, private, and a line a crash
// cut short passed by.
#include "emulator/hylafax_offered.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace qxfax::test {
namespace {

// The PID in the name keeps runs at the same time apart, and the unlink drops what an earlier
// process with the same PID left, so a test starts with no file there.
std::string TempPath(const char* name) {
  std::string path = ::testing::TempDir() + "qxfax-offered-" + std::to_string(getpid()) + name;
  unlink(path.c_str());
  return path;
}

TEST(OfferedFaxes, NamesOfferedAreThereAfterARestart) {
  std::string path = TempPath("restart");
  std::string error;
  auto first = emulator::OfferedFaxes::Load(path, error);
  ASSERT_TRUE(first) << error;
  EXPECT_FALSE(first->Has("fax00001.tif"));
  ASSERT_TRUE(first->Add("fax00001.tif", error)) << error;
  ASSERT_TRUE(first->Add("fax00002.tif", error)) << error;
  EXPECT_TRUE(first->Has("fax00001.tif"));

  // The first object is still alive and shares nothing with this one but the path, so the names
  // must be in the file by the time Add returns.
  auto again = emulator::OfferedFaxes::Load(path, error);
  ASSERT_TRUE(again) << error;
  EXPECT_TRUE(again->Has("fax00001.tif"));
  EXPECT_TRUE(again->Has("fax00002.tif"));
  EXPECT_FALSE(again->Has("fax00003.tif"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  unlink(path.c_str());
}

TEST(OfferedFaxes, ALineCutShortIsNoName) {
  std::string path = TempPath("cut");
  {
    std::ofstream out(path);
    out << "fax00001.tif\n../etc/passwd\nfax00002.t";
  }
  // The stream creates the file with whatever mode the umask leaves, often 0644, and Load refuses
  // a file others may read; without this the test would fail before any line is looked at.
  chmod(path.c_str(), 0600);
  std::string error;
  auto offered = emulator::OfferedFaxes::Load(path, error);
  ASSERT_TRUE(offered) << error;
  EXPECT_TRUE(offered->Has("fax00001.tif"));
  EXPECT_FALSE(offered->Has("fax00002.t"));
  EXPECT_FALSE(offered->Has("../etc/passwd"));
  unlink(path.c_str());
}

TEST(OfferedFaxes, AFileOthersMayReadIsRefused) {
  std::string path = TempPath("open");
  // The unnamed stream closes at the end of the statement, so the line is in the file before its
  // mode changes and Load runs.
  std::ofstream(path) << "fax00001.tif\n";
  chmod(path.c_str(), 0644);
  std::string error;
  EXPECT_FALSE(emulator::OfferedFaxes::Load(path, error));
  EXPECT_NE(error.find("private"), std::string::npos) << error;
  unlink(path.c_str());
}

}  // namespace
}  // namespace qxfax::test
