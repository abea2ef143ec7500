// faxboard's ways in and out: --background returning once the board is
// ready, a stop that finishes the pages and a second that gives them up,
// and a board that finds the pages a killed one left half set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "board/mailbox.h"
#include "tests/e2e/end_to_end.h"

namespace qxfax::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SignatureAt(const std::string& image, unsigned segment) {
  std::string bytes = Slurp(image);
  if (bytes.size() < segment * 16u + 5) return {};
  return bytes.substr(segment * 16u, 5);
}

// Returns once done() holds, or false after a minute: a bound for a broken
// build, not a measure of anything.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Whether process pid has ended (a zombie nobody reaps has).
bool Gone(pid_t pid) {
  std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  auto paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// Whether no process holds the lock a board takes on its window.
bool WindowFree(const std::string& image, unsigned segment) {
  int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(segment) * 16;
  lock.l_len = board::MAILBOX_LENGTH;
  bool free = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
  close(fd);
  return free;
}

bool HasPartialFiles(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().ends_with(".part")) return true;
  }
  return false;
}

class FaxboardStopTest : public EndToEnd {
 protected:
  // A fax of form feeds: pages that cost the sender nothing and take the
  // board a while to set.
  void SendFormFeeds(std::size_t pages) {
    WriteFile("feeds.txt", std::vector<uint8_t>(pages - 1, '\f'));
    auto run = Faxcmd({"5552", "feeds.txt"});
    ASSERT_NE(run.out.find("Transmit Ok"), std::string::npos) << run.out;
  }
  std::string Record() { return Slurp(dir_ + "/outbox/fax-0001.txt"); }
  bool RecordEndsWith(const std::string& line) { return Record().ends_with(line + "\n"); }
  bool LogHas(const std::string& text) { return BoardLog().find(text) != std::string::npos; }
};

TEST_F(FaxboardStopTest, BackgroundReturnsOnceTheBoardServesAndFailsWithItsError) {
  std::string image = dir_ + "/memory";
  Process started(Process::Setup{{FAXBOARD_PATH, "--background", "--memory", image, "--outbox",
                                  dir_ + "/outbox"},
                                 {}, dir_, dir_ + "/board.log"});
  std::string out = started.ReadAll();
  ASSERT_EQ(started.Wait(), 0) << BoardLog();
  std::string ready = "ready d000 " + image + "\npid ";
  ASSERT_EQ(out.substr(0, ready.size()), ready) << out;
  pid_t pid = std::stoi(out.substr(ready.size()));
  // Ready means ready: the signature stands the moment the command returns.
  EXPECT_EQ(SignatureAt(image, 0xD000), "VESTO");

  // A second board on the taken segment fails, and says why, before
  // returning.
  Process refused(Process::Setup{{FAXBOARD_PATH, "--background", "--memory", image, "--outbox",
                                  dir_ + "/outbox"},
                                 {}, dir_, dir_ + "/refused.log"});
  EXPECT_EQ(refused.ReadAll(), "");
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(Slurp(dir_ + "/refused.log").find("taken"), std::string::npos)
      << Slurp(dir_ + "/refused.log");

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_TRUE(Eventually([pid] { return Gone(pid); }));
  EXPECT_EQ(SignatureAt(image, 0xD000), std::string(5, '\0'));
}

// The first stop says what is left and finishes it; a second gives it up,
// and the record says so.
TEST_F(FaxboardStopTest, ASecondStopGivesUpThePagesBeingSet) {
  auto* board = StartBoard({"--pages", "tiff", "--max-pages", "65535"});
  ASSERT_TRUE(board);
  SendFormFeeds(30000);
  ASSERT_TRUE(Eventually([this] { return RecordEndsWith("pages: being set"); })) << Record();
  board->Signal(SIGTERM);
  ASSERT_TRUE(Eventually([this] { return LogHas("; stop again to give them up"); }))
      << BoardLog();
  // How many are left, once they are counted; a stop that comes while the
  // first reading still counts them says so instead.
  EXPECT_TRUE(LogHas(" pages of fax-0001 first; stop again to give them up") ||
              LogHas("stopping: setting the pages of fax-0001 (still counting them) first; "))
      << BoardLog();
  board->Signal(SIGINT);
  EXPECT_EQ(board->Wait(), 0);
  EXPECT_TRUE(RecordEndsWith("pages: none (given up at a stop)")) << Record();
  EXPECT_TRUE(LogHas("gave up the pages of fax-0001 at the stop, after ")) << BoardLog();
  EXPECT_FALSE(Exists("outbox/fax-0001.tif"));
  EXPECT_FALSE(HasPartialFiles(dir_ + "/outbox"));
}

TEST_F(FaxboardStopTest, AFaxOverThePageLimitGetsNoPages) {
  auto* board = StartBoard({"--max-pages", "5"});
  ASSERT_TRUE(board);
  SendFormFeeds(6);
  EXPECT_EQ(StopBoard(*board), 0);
  EXPECT_TRUE(RecordEndsWith("pages: none (6 pages; at most 5)")) << Record();
  EXPECT_TRUE(LogHas("cannot set the pages of fax-0001: 6 pages; at most 5")) << BoardLog();
  EXPECT_FALSE(Exists("outbox/fax-0001.tif"));
  EXPECT_FALSE(Exists("outbox/fax-0001-1.png"));
}

// Killed while it set pages: the next board on the outbox names them,
// marks the record and takes the half-written files away.
TEST_F(FaxboardStopTest, TheNextBoardFindsThePagesAKilledOneLeftHalfSet) {
  auto* board = StartBoard({"--pages", "tiff", "--max-pages", "65535"});
  ASSERT_TRUE(board);
  SendFormFeeds(30000);
  ASSERT_TRUE(Eventually([this] { return RecordEndsWith("pages: being set"); })) << Record();
  board->Signal(SIGKILL);
  board->Wait();
  // The kernel lets the dead board's lock on its window go a moment after
  // the board is reaped, when the dying process wrote a lot just before.
  ASSERT_TRUE(Eventually([this] { return WindowFree(dir_ + "/memory", 0xD000); }));
  ASSERT_TRUE(StartBoard({}));
  EXPECT_TRUE(Eventually([this] {
    return LogHas("a faxboard stopped while it set pages in this outbox: fax-0001 marked "
                  "\"pages: none (faxboard stopped while they were set)\"");
  })) << BoardLog();
  EXPECT_TRUE(RecordEndsWith("pages: none (faxboard stopped while they were set)")) << Record();
  EXPECT_FALSE(HasPartialFiles(dir_ + "/outbox"));
  // The number stays the dead fax's: the next fax takes the next one.
  WriteFile("letter.txt", std::vector<uint8_t>(100, 'x'));
  EXPECT_NE(Faxcmd({"5552", "letter.txt"}).out.find("Transmit Ok"), std::string::npos);
  EXPECT_TRUE(Exists("outbox/fax-0002.bin"));
}

}  // namespace
}  // namespace qxfax::test
