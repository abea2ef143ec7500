// faxcmd.com in DOSBox through relay.com to a faxboard on Linux over
// DOSBox's nullmodem, beside the Linux faxcmd against a faxboard on a
// memory image: standard output byte for byte, and the files on both sides.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos_fixture.h"
#include "faxcmd/faxcmd.h"

namespace qxfax::test {
namespace {

// Returns a TCP port on the loopback that nobody listens on just now.
int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

constexpr const char* INSTALLED =
    "relay: the board's window is at segment d000, relayed over COM1\r\nrelay: faxboard answers\r\n";

class RelayOnDos : public DosEndToEnd {
 protected:
  void SetUp() override {
    DosEndToEnd::SetUp();
    std::filesystem::copy_file(DosProgram("relay.com"), OnDrive("RELAY.COM"));
    port_ = FreePort();
    ASSERT_GT(port_, 0);
  }

  // Starts faxboard on the relay's link; returns once it serves.
  void StartRelayedBoard(std::vector<std::string> args) {
    args.insert(args.begin(), {FAXBOARD_PATH, "--relay", "tcp:127.0.0.1:" + std::to_string(port_),
                               "--outbox", dir_ + "/relayed"});
    relayed_ = std::make_unique<Process>(Process::Setup{args, {}, dir_, dir_ + "/relayed.log"});
    std::string ready = relayed_->ReadLine(60000);
    ASSERT_EQ(ready.rfind("ready d000 tcp:", 0), 0u) << ready;
  }

  // Runs the lines in DOSBox with COM1 on the nullmodem faxboard connects to.
  bool DosRelayed(std::vector<std::string> lines) {
    lines.insert(lines.begin(), "RELAY.COM /WAIT:60>INSTALL.TXT");
    auto status = ExitStatusInto("STATUS.TXT");
    lines.insert(lines.end(), status.begin(), status.end());
    lines.push_back("RELAY.COM /U>REMOVE.TXT");
    last_ = RunDosBox(dir_, dir_ + "/" + DRIVE, lines, DOSBOX_SECONDS,
                      "nullmodem port:" + std::to_string(port_) + " txdelay:0 rxdelay:1000");
    return last_.finished;
  }

  std::string RelayedLog() {
    std::ifstream in(dir_ + "/relayed.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void TearDown() override {
    if (relayed_) {
      relayed_->Signal(SIGTERM);
      relayed_->Wait();
    }
    DosEndToEnd::TearDown();
  }

  int port_ = -1;
  std::unique_ptr<Process> relayed_;
};

TEST_F(RelayOnDos, FaxcmdSendsTheExampleIntoFaxboardsOutboxByteForByte) {
  std::ifstream example(std::string(EXAMPLES_DIR) + "/testfax.doc", std::ios::binary);
  std::vector<uint8_t> document{std::istreambuf_iterator<char>(example), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(document.empty());
  WriteFile("TESTFAX.DOC", document);
  WriteFile(std::string(DRIVE) + "/TESTFAX.DOC", document);

  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/outbox"}));
  auto on_linux = Faxcmd({"5551234", "TESTFAX.DOC"});
  ASSERT_TRUE(on_linux.out.ends_with("Transmit Ok\r\n")) << on_linux.out;

  StartRelayedBoard({});
  ASSERT_TRUE(DosRelayed({"FAXCMD.COM 5551234 TESTFAX.DOC>OUT.TXT"})) << last_.log;
  EXPECT_EQ(DriveText("INSTALL.TXT"), INSTALLED);
  EXPECT_EQ(DriveText("REMOVE.TXT"), "relay: removed\r\n");
  EXPECT_EQ(DriveText("OUT.TXT"), on_linux.out);
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS.TXT")), on_linux.status);
  EXPECT_EQ(ReadFile("relayed/fax-0001.bin"), document) << RelayedLog();
  EXPECT_EQ(ReadFile("outbox/fax-0001.bin"), document);
}

TEST_F(RelayOnDos, FaxcmdReceivesFaxboardsIncomingCallStretchByStretch) {
  const std::vector<std::vector<uint8_t>> call = {Noise(3000, 21), Noise(2500, 22), Noise(1960, 23)};
  std::vector<std::string> incoming = {"--incoming"};
  for (std::size_t i = 0; i < call.size(); ++i) {
    std::string name = "S" + std::to_string(i + 1) + ".BIN";
    WriteFile(name, call[i]);
    incoming.push_back(dir_ + "/" + name);
  }
  std::vector<std::string> linux_args = incoming;
  linux_args.insert(linux_args.end(), {"--outbox", dir_ + "/outbox"});
  ASSERT_TRUE(StartBoard(linux_args));
  auto on_linux = Faxcmd({"r"});

  StartRelayedBoard(incoming);
  ASSERT_TRUE(DosRelayed({"FAXCMD.COM r>OUT.TXT"})) << last_.log;
  EXPECT_EQ(DriveText("INSTALL.TXT"), INSTALLED);
  EXPECT_EQ(DriveText("OUT.TXT"), on_linux.out);
  for (std::size_t i = 0; i < call.size(); ++i) {
    std::string n = std::to_string(i + 1);
    EXPECT_EQ(ReadFile(std::string(DRIVE) + "/FAX/RECEIVE." + n), call[i]) << n << RelayedLog();
    EXPECT_EQ(ReadFile("drive/fax/receive." + n), call[i]) << n;
  }
}

}  // namespace
}  // namespace qxfax::test
