// The inbox a board answers fax calls into: each call its own numbered
// folder, nothing in it for other users to read, and the record beside it.
#include "emulator/inbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qxfax::test {
namespace {

using emulator::Inbox;

class InboxCalls : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-inbox-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  }
  static void Touch(const std::string& path, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, "x", 1), 1);
    fchmod(fd, mode);
    close(fd);
  }
  std::string dir_;
};

TEST_F(InboxCalls, ItIsMadePrivateAndAFolderOpenToOthersIsRefused) {
  std::string error;
  auto inbox = Inbox::Prepare(dir_ + "/inbox", error);
  ASSERT_TRUE(inbox) << error;
  EXPECT_EQ(Mode(dir_ + "/inbox"), 0700u);
  ASSERT_EQ(chmod((dir_ + "/inbox").c_str(), 0755), 0);
  EXPECT_FALSE(Inbox::Prepare(dir_ + "/inbox", error));
  EXPECT_NE(error.find("the inbox: "), std::string::npos) << error;
}

// Calls take the next free number; a number whose folder or record is
// there already, or that a file stands on, is passed over, so that no call
// lands in another's place.
TEST_F(InboxCalls, EachCallTakesTheNextNumberNoneTaken) {
  std::string error;
  auto inbox = Inbox::Prepare(dir_ + "/in", error);
  ASSERT_TRUE(inbox) << error;
  EXPECT_EQ(inbox->NewCall(error), dir_ + "/in/call-0001");
  EXPECT_EQ(inbox->NewCall(error), dir_ + "/in/call-0002");
  Touch(dir_ + "/in/call-0003.txt", 0600);  // a record whose folder is gone
  Touch(dir_ + "/in/call-0004", 0600);      // a file, not a folder
  ASSERT_EQ(mkdir((dir_ + "/in/call-0005").c_str(), 0700), 0);
  EXPECT_EQ(inbox->NewCall(error), dir_ + "/in/call-0006");
  EXPECT_EQ(Mode(dir_ + "/in/call-0006"), 0700u);
}

TEST_F(InboxCalls, APrivateCallHasEveryFile0600AndLeavesOthersAlone) {
  std::string error;
  auto inbox = Inbox::Prepare(dir_ + "/in", error);
  ASSERT_TRUE(inbox) << error;
  auto call = inbox->NewCall(error);
  ASSERT_TRUE(call) << error;
  Touch(*call + "/page-001.tif", 0644);
  Touch(*call + "/page-002.tif", 0666);
  Touch(dir_ + "/outside", 0644);
  ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (*call + "/link").c_str()), 0);
  // A link is not followed: what it points at keeps its mode, and the
  // folder is not all private.
  EXPECT_FALSE(Inbox::MakePrivate(*call));
  EXPECT_EQ(Mode(*call + "/page-001.tif"), 0600u);
  EXPECT_EQ(Mode(*call + "/page-002.tif"), 0600u);
  EXPECT_EQ(Mode(dir_ + "/outside"), 0644u);
  ASSERT_EQ(unlink((*call + "/link").c_str()), 0);
  EXPECT_TRUE(Inbox::MakePrivate(*call));
  EXPECT_FALSE(Inbox::MakePrivate(dir_ + "/in/call-9999"));
}

TEST_F(InboxCalls, TheRecordIsWrittenBesideTheFolderForTheUserAlone) {
  std::string error;
  auto inbox = Inbox::Prepare(dir_ + "/in", error);
  ASSERT_TRUE(inbox) << error;
  auto call = inbox->NewCall(error);
  ASSERT_TRUE(call) << error;
  const std::string text = "kind: received fax\nfrom: peer \"BOARD A\"\npages: 0\n";
  ASSERT_TRUE(inbox->WriteRecord(*call, text, error)) << error;
  std::ifstream in(*call + ".txt");
  std::stringstream record;
  record << in.rdbuf();
  // The record starts with what the call wrote; the inbox may add lines of
  // its own after.
  EXPECT_EQ(record.str().substr(0, text.size()), text);
  EXPECT_EQ(Mode(*call + ".txt"), 0600u);
  // A second record of the same call replaces the first.
  ASSERT_TRUE(inbox->WriteRecord(*call, "kind: received fax\npages: 1\n", error)) << error;
  std::ifstream again(*call + ".txt");
  std::stringstream second;
  second << again.rdbuf();
  EXPECT_EQ(second.str().find("BOARD A"), std::string::npos) << second.str();
  // And the next call passes over a number its record holds.
  EXPECT_EQ(inbox->NewCall(error), dir_ + "/in/call-0002");
}

}  // namespace
}  // namespace qxfax::test
