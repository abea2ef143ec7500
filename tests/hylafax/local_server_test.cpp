// tools/hylafax-local's instances: what it records of the ports and ttys it
// takes, and its refusal to start when one of them is held, naming the
// holder, so that a second run or a killed run's leftover is never met as
// if it were the server asked for.
#include "tests/hylafax/local_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>

namespace qxfax::test {
namespace {

TEST(LocalRecordTest, ParsesWhatTheScriptWritesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool parses;
  };
  const Case cases[] = {
      {"port 5020\nspare 5030 5039\nttys ttyIAXQ1\nmodem ttyIAXQ1A 1000 5021\nmodem ttyIAXQ1B 2000 5022\n", true},
      {"port 4599\nttys ttyIAXQ\nmodem ttyIAXQA 1000 4590\n", true},
      {"ttys ttyIAXQ\nmodem ttyIAXQA 1000 4590\n", false},            // no port
      {"port 4599\nttys ttyIAXQ\n", false},                           // no modem
      {"port 4599\nmodem ttyIAXQA 1000 4590\n", false},               // no tty names
      {"port 99999\nttys ttyIAXQ\nmodem ttyIAXQA 1000 4590\n", false}, // no port
      {"port 4599\nttys ttyIAXQ\nmodem ttyIAXQA 1000\n", false},      // a modem without its port
      {"port 4599\nspare 5039 5030\nttys t\nmodem t 1 2\n", false},   // spare ports backwards
      {"port 4599\nttys ttyIAXQ\nmodem ttyIAXQA 1000 4590\nhost x\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLocalRecord(c.text).has_value(), c.parses);
  }
  auto record = ParseLocalRecord(cases[0].text);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, 5020);
  EXPECT_EQ(record->spare_first, 5030);
  EXPECT_EQ(record->spare_last, 5039);
  EXPECT_EQ(record->tty_prefix, "ttyIAXQ1");
  ASSERT_EQ(record->modems.size(), 2u);
  EXPECT_EQ(record->modems[1].tty, "ttyIAXQ1B");
  EXPECT_EQ(record->modems[1].number, "2000");
  EXPECT_EQ(record->modems[1].udp_port, 5022);
}

// Two instances never share a port or a tty, and the user's default keeps
// the ports and names it always had.
TEST(LocalRecordTest, InstancesTakeNothingInCommon) {
  auto user = ParseLocalRecord(RunLocalScript(0, "names").output);
  ASSERT_TRUE(user);
  EXPECT_EQ(user->port, 4599);
  ASSERT_EQ(user->modems.size(), 2u);
  EXPECT_EQ(user->modems[0].tty, "ttyIAXQA");
  EXPECT_EQ(user->modems[0].udp_port, 4590);
  EXPECT_EQ(user->modems[1].tty, "ttyIAXQB");
  std::vector<uint16_t> ports;
  std::vector<std::string> ttys;
  for (int instance : {0, 1, 2, 9, 10, 11, 49}) {
    SCOPED_TRACE(instance);
    auto record = ParseLocalRecord(RunLocalScript(instance, "names").output);
    ASSERT_TRUE(record);
    ports.push_back(record->port);
    if (record->spare_first)
      for (uint16_t p = record->spare_first; p <= record->spare_last; ++p) ports.push_back(p);
    for (const auto& modem : record->modems) {
      ports.push_back(modem.udp_port);
      ttys.push_back(modem.tty);
      // A client's own modem takes the prefix and a later letter.
      EXPECT_EQ(modem.tty.rfind(record->tty_prefix, 0), 0u);
    }
  }
  std::sort(ports.begin(), ports.end());
  std::sort(ttys.begin(), ttys.end());
  EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
  EXPECT_EQ(std::adjacent_find(ttys.begin(), ttys.end()), ttys.end());
  EXPECT_NE(RunLocalScript(50, "names").status, 0);
}

// A socket of ours bound to a port on loopback, closed when it goes.
class HeldPort {
 public:
  HeldPort(int type, uint16_t port) : fd_(socket(AF_INET, type, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    held_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            (type != SOCK_STREAM || listen(fd_, 1) == 0);
  }
  ~HeldPort() {
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Each thing up needs, held by this test: up starts nothing, exits with
// its own status and names what holds it.
TEST(LocalServerTest, UpRefusesWhenWhatItNeedsIsHeldAndNamesTheHolder) {
  ASSERT_EQ(geteuid(), 0u) << "tools/hylafax-local must run as root";
  const int instance = REFUSALS_INSTANCE;
  auto record = ParseLocalRecord(RunLocalScript(instance, "names").output);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->modems.size(), 2u);
  const std::string ours = "pid=" + std::to_string(getpid());
  const std::string tty = record->modems[0].tty;
  const std::string link = "/dev/" + tty;
  const std::string lock = "/var/lock/LCK.." + tty;
  // A port held names our process; a tty's link or lock names itself.
  struct Case {
    std::string what;
    // Holds the thing for as long as keep lives; returns whether it does.
    std::function<bool(std::shared_ptr<void>& keep)> hold;
    std::string said;
    bool names_us;
  };
  auto port = [](int type, uint16_t number) {
    return [type, number](std::shared_ptr<void>& keep) {
      auto held = std::make_shared<HeldPort>(type, number);
      keep = held;
      return held->held();
    };
  };
  const Case cases[] = {
      {"hfaxd's port", port(SOCK_STREAM, record->port),
       "TCP port " + std::to_string(record->port) + " (hfaxd's) is held by", true},
      {"the second iaxmodem's port", port(SOCK_DGRAM, record->modems[1].udp_port),
       "UDP port " + std::to_string(record->modems[1].udp_port) + " (" + record->modems[1].tty +
           "'s iaxmodem) is held by",
       true},
      {"the first tty's link",
       [&](std::shared_ptr<void>& keep) {
         std::error_code failed;
         std::filesystem::create_symlink("/dev/null", link, failed);
         keep = std::shared_ptr<void>(nullptr, [link](void*) { std::filesystem::remove(link); });
         return !failed;
       },
       link + " is there (a link to /dev/null)", false},
      {"the first tty's lock",
       [&](std::shared_ptr<void>& keep) {
         std::ofstream(lock) << "  " << getpid() << "\n";
         keep = std::shared_ptr<void>(nullptr, [lock](void*) { std::filesystem::remove(lock); });
         return std::filesystem::exists(lock);
       },
       tty + " is locked by pid " + std::to_string(getpid()), false},
  };
  const std::string folder = ::testing::TempDir() + "qxfax-hylafax-refused-" + std::to_string(getpid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(std::filesystem::exists(link)) << "another run holds " << link;
    ASSERT_FALSE(std::filesystem::exists(lock)) << "another run holds " << lock;
    std::shared_ptr<void> keep;
    ASSERT_TRUE(c.hold(keep)) << "another run holds it";
    ScriptRun run = RunLocalScript(instance, "up " + folder);
    EXPECT_EQ(run.status, LOCAL_TAKEN) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    if (c.names_us) {
      EXPECT_NE(run.output.find(ours), std::string::npos) << run.output;
    }
    EXPECT_NE(run.output.find("started nothing"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder)) << "up wrote its folder though it refused";
  }
}

}  // namespace
}  // namespace qxfax::test
