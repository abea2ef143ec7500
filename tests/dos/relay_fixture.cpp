/*
 * Runs DOS command lines in DOSBox with its serial port on a TCP port, and a faxboard process that
 * connects to that port from Linux. SetUp picks the port, and both the board's arguments and
 * DOSBox's nullmodem setting are built from it. A test starts the board first, then runs its DOS
 * lines, and afterwards reads the files, log and record left in its folder.
 */
#include "tests/dos/relay_fixture.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qxfax::test {

// Binds to port 0, which makes the kernel choose a free port, and reads the choice back. The
// socket is closed again so that DOSBox can listen there; -1 means that the bind or the lookup
// failed.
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

void RelayOnDos::SetUp() {
  DosEndToEnd::SetUp();
  std::filesystem::copy_file(DosProgram("relay.com"), OnDrive("RELAY.COM"));
  port_ = FreePort();
  ASSERT_GT(port_, 0);
}

void RelayOnDos::TearDown() {
  // Null when a test ended before it started the board.
  if (relayed_) {
    relayed_->Signal(SIGTERM);
    relayed_->Wait();
  }
  DosEndToEnd::TearDown();
}

void RelayOnDos::StartRelayedBoard(std::vector<std::string> args, int link_port) {
  // The peers' sockets otherwise go beside the default image, in the
  // user's runtime folder, where no test may put anything.
  if (std::find(args.begin(), args.end(), "--peers") == args.end()) {
    args.insert(args.begin(), {"--peers", dir_ + "/peers"});
  }
  // Goes in front of whatever is there, so the program's path ends up first and the caller's own
  // options last.
  args.insert(args.begin(), {FAXBOARD_PATH, "--relay",
                             "tcp:127.0.0.1:" + std::to_string(link_port < 0 ? port_ : link_port),
                             "--outbox", dir_ + "/relayed"});
  relayed_ = std::make_unique<Process>(Process::Setup{args, {}, dir_, dir_ + "/relayed.log"});
  std::string ready = relayed_->ReadLine(60000);
  // An rfind from position 0 matches only a prefix; the rest of the line is free to vary.
  ASSERT_EQ(ready.rfind("ready d000 tcp:", 0), 0u) << ready;
}

bool RelayOnDos::DosRelayed(std::vector<std::string> lines) {
  lines.insert(lines.begin(), "RELAY.COM /WAIT:60>INSTALL.TXT");
  auto status = ExitStatusInto("STATUS.TXT");
  // The status lines must follow the caller's last line directly: the removal after them is a
  // program too and would leave its own exit status.
  lines.insert(lines.end(), status.begin(), status.end());
  lines.push_back("RELAY.COM /U>REMOVE.TXT");
  return DosOnTheLink(lines);
}

bool RelayOnDos::DosOnTheLink(const std::vector<std::string>& lines, int seconds,
                              const std::string& core) {
  // Always the fixture's own port: with a proxy between, only the board's side is given another
  // one.
  last_ = RunDosBox(dir_, dir_ + "/" + DRIVE, lines, seconds,
                    "nullmodem port:" + std::to_string(port_) + " txdelay:0 rxdelay:1000", core);
  return last_.finished;
}

// Reads the file afresh at each call, so it can be polled while the board runs; a log that can't
// be opened gives an empty string.
std::string RelayOnDos::RelayedLog() {
  std::ifstream in(dir_ + "/relayed.log");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RelayOnDos::RelayedRecord() {
  auto bytes = ReadFile("relayed/fax-0001.txt");
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace qxfax::test
