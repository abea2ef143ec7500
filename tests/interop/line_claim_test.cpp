// The claim of a test's line: what counts as holding a pair of ports and
// a tty, and a claim passing over what is held.
#include "tests/interop/line_claim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace qxfax::test {
namespace {

// A UDP socket bound as iaxmodem or faxboard binds one: to address, on
// port (0 for one the kernel picks).
class BoundSocket {
 public:
  BoundSocket(const char* address, uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address, &at.sin_addr);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
      socklen_t size = sizeof at;
      getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
      port_ = ntohs(at.sin_port);
    }
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Returns the PID of a process that has ended and been reaped.
// Returns a process id no process has: the kernel gives ids below
// pid_max only. (A child's id, once reaped, can be given again at once
// while other tests start programs, and then it lives.)
pid_t GonePid() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  pid_t most = 0;
  in >> most;
  return most > 0 ? most : 4194304;
}

class LineClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-line-claim-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const auto& lock : locks_) std::filesystem::remove(lock);
    std::filesystem::remove_all(dir_);
  }
  // A tty name no one else uses; its UUCP lock is removed at the end.
  std::string Tty(const std::string& what) {
    std::string name = "qxfax-test-" + std::to_string(getpid()) + "-" + what;
    locks_.push_back("/var/lock/LCK.." + name);
    return dir_ + "/" + name;
  }

  std::string dir_;
  std::vector<std::string> locks_;
};

TEST_F(LineClaimTest, EitherPortBoundOnAnyAddressHoldsTheLine) {
  BoundSocket loopback("127.0.0.1", 0), any("0.0.0.0", 0);
  ASSERT_NE(loopback.port(), 0);
  ASSERT_NE(any.port(), 0);
  // A port the kernel gave and took back: free, to stand beside a held one.
  uint16_t free_port = BoundSocket("127.0.0.1", 0).port();
  ASSERT_NE(free_port, 0);
  struct Case {
    const char* what;
    uint16_t modem_port, our_port;
    uint16_t held;
  } cases[] = {
      {"the modem's, on 127.0.0.1", loopback.port(), free_port, loopback.port()},
      {"ours, on 127.0.0.1", free_port, loopback.port(), loopback.port()},
      {"the modem's, on every address", any.port(), free_port, any.port()},
      {"ours, on every address", free_port, any.port(), any.port()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineHolder(c.modem_port, c.our_port, Tty("none")),
              "UDP port " + std::to_string(c.held) + " is bound");
  }
  EXPECT_EQ(LineHolder(free_port, free_port, Tty("none")), "");
}

TEST_F(LineClaimTest, TheTtyThereOrLockedByALivingProcessHoldsTheLine) {
  uint16_t port = BoundSocket("127.0.0.1", 0).port();
  ASSERT_NE(port, 0);
  std::string file = Tty("file"), dangling = Tty("dangling");
  std::ofstream(file) << "";
  // iaxmodem killed leaves its link to a pty that went with it.
  std::filesystem::create_symlink(dir_ + "/pts-gone", dangling);
  EXPECT_EQ(LineHolder(port, port, file), file + " is there");
  EXPECT_EQ(LineHolder(port, port, dangling), dangling + " is there");

  pid_t alive = getpid(), gone = GonePid();
  struct Case {
    const char* what;
    std::string lock;  // the lock file's bytes
    bool holds;
  } cases[] = {
      {"text lock, living", std::string("      ") + std::to_string(alive) + "\n", true},
      {"text lock, gone", std::string("      ") + std::to_string(gone) + "\n", false},
      {"binary lock, living", std::string(reinterpret_cast<const char*>(&alive), sizeof alive), true},
      {"binary lock, gone", std::string(reinterpret_cast<const char*>(&gone), sizeof gone), false},
      {"empty lock, being written", "", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string tty = Tty("locked" + std::to_string(++n));
    std::string lock = "/var/lock/LCK.." + std::filesystem::path(tty).filename().string();
    {
      std::ofstream out(lock, std::ios::binary);
      out << c.lock;
      ASSERT_TRUE(out.flush()) << "cannot write " << lock;
    }
    std::string holder = LineHolder(port, port, tty);
    if (c.holds) {
      EXPECT_EQ(holder.rfind(lock + " holds " + tty, 0), 0u) << holder;
    } else {
      EXPECT_EQ(holder, "");
    }
  }
}

TEST_F(LineClaimTest, AClaimPassesOverAHeldTtyAndAPairAnotherTestHolds) {
  std::string error;
  std::vector<uint16_t> asked;
  // The first pair tried has its tty there: the claim takes another.
  auto line = ClaimLine(LINE_PORTS_FIRST, LINE_PORTS_LAST, [&](uint16_t port) {
    asked.push_back(port);
    return asked.size() == 1 ? dir_ : dir_ + "/tty" + std::to_string(port);
  }, error);
  ASSERT_TRUE(line) << error;
  ASSERT_GE(asked.size(), 2u);
  EXPECT_NE(line->modem_port(), asked[0]);
  EXPECT_EQ(line->modem_port(), asked.back());
  EXPECT_EQ(line->our_port(), line->modem_port() + 1);
  EXPECT_EQ(line->modem_port() % 2, LINE_PORTS_FIRST % 2);
  EXPECT_EQ(line->tty(), dir_ + "/tty" + std::to_string(line->modem_port()));

  // While it is held, no other claim gets the pair.
  auto tty_of = [&](uint16_t port) { return dir_ + "/tty" + std::to_string(port); };
  uint16_t modem_port = line->modem_port(), our_port = line->our_port();
  EXPECT_FALSE(ClaimLine(modem_port, our_port, tty_of, error));
  EXPECT_NE(error.find("another test's"), std::string::npos) << error;
  // Nor while a program of its test has a port bound, after the claim goes.
  line->Release();
  {
    BoundSocket modem("127.0.0.1", modem_port);
    ASSERT_EQ(modem.port(), modem_port);
    EXPECT_FALSE(ClaimLine(modem_port, our_port, tty_of, error));
    EXPECT_NE(error.find("UDP port " + std::to_string(modem_port) + " is bound"), std::string::npos)
        << error;
  }
  // Let go, it is there to claim again.
  auto again = ClaimLine(modem_port, our_port, tty_of, error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->modem_port(), modem_port);
}

TEST(ModemLine, TheModemsNameAndPtyFollowThePortSoEachRunsLockIsItsOwn) {
  std::string error;
  auto line = ClaimModemLine("/tmp/folder", error);
  ASSERT_TRUE(line) << error;
  EXPECT_GE(line->modem_port(), LINE_PORTS_FIRST);
  EXPECT_LE(line->our_port(), LINE_PORTS_LAST);
  EXPECT_EQ(ModemName(*line), "QX" + std::to_string(line->modem_port()));
  EXPECT_EQ(line->tty(), "/tmp/folder/ttyQX" + std::to_string(line->modem_port()));
}

}  // namespace
}  // namespace qxfax::test
