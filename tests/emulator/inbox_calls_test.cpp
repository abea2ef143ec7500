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
#include <vector>

#include "emulator/call_log.h"
#include "emulator/fax_receive.h"
#include "emulator/incoming.h"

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

// A received call names the line it came on and who called, in the record
// and in what the program's call says, before phase B (the identifier the
// line gave) and after it (the far end's own TSI).
TEST_F(InboxCalls, AReceivedCallNamesItsLineAndItsCaller) {
  struct Case {
    emulator::CallLine line;
    const char* line_id;      // what the line named the caller
    const char* far_ident;    // the TSI phase B brought; nullptr: none came
    const char* from;         // the record's and the call's "from"
  };
  const std::vector<Case> cases = {
      {emulator::CallLine::PEER, "BOARD A", nullptr, "peer \"BOARD A\""},
      {emulator::CallLine::PEER, "BOARD A", "TSI OF A", "peer \"TSI OF A\""},
      {emulator::CallLine::IAX2, "5551234", nullptr, "IAX2 \"5551234\""},
      {emulator::CallLine::IAX2, "5551234", "HYLAFAX", "IAX2 \"HYLAFAX\""},
      {emulator::CallLine::IAX2, "", nullptr, "IAX2 \"\""},
  };
  std::string error;
  auto inbox = Inbox::Prepare(dir_ + "/in", error);
  ASSERT_TRUE(inbox) << error;
  emulator::FaxReceiveContext context;
  context.inbox = &*inbox;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    auto folder = inbox->NewCall(error);
    ASSERT_TRUE(folder) << error;
    emulator::CallLog log(t30::Role::ANSWERER, nullptr);
    if (c.far_ident) {
      t30::PhaseB agreed;
      agreed.far_ident = c.far_ident;
      log.Observer().phase_b(agreed);
    }
    emulator::IncomingCall call;
    call.caller = emulator::MakeStationId(c.line_id);
    emulator::IncomingQueue queue;
    std::vector<std::string> said;
    emulator::KeepReceivedFax(*folder, std::move(call), log, true, "then", c.line, context, queue,
                              [&said](const std::string& line) { said.push_back(line); });
    auto taken = queue.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->from, c.from);
    std::ifstream in(*folder + ".txt");
    std::stringstream record;
    record << in.rdbuf();
    EXPECT_NE(record.str().find(std::string("\nfrom: ") + c.from + "\n"), std::string::npos)
        << record.str();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find(std::string("from ") + c.from), std::string::npos) << said.back();
  }
}

}  // namespace
}  // namespace qxfax::test
