#include "tests/interop/line_claim.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qxfax::test {
namespace {

// Where the claims' lock files lie, shared by every run on the machine
// (and every user: tests of HylaFAX run as root, the others need not).
constexpr const char* CLAIMS = "/tmp/qxfax-interop-lines";
// UUCP lock files, as efax, faxgetty and iaxmodem's users take them.
constexpr const char* LOCKS = "/var/lock/LCK..";

// Returns whether a UDP socket can be bound to port on every address:
// one bound to the port on any address (iaxmodem's, faxboard's, ours)
// makes it fail.
bool UdpFree(uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  bool free = bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
  close(fd);
  return free;
}

// Returns the PID a UUCP lock file names (text or binary), or 0.
pid_t LockHolder(const std::string& lock) {
  std::ifstream in(lock, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  if (text.size() == sizeof(int) && text.find_first_of("0123456789") == std::string::npos) {
    int pid = 0;
    std::memcpy(&pid, text.data(), sizeof pid);
    return pid;
  }
  return static_cast<pid_t>(std::atol(text.c_str()));
}

// Returns a lock on the claim file of the pair at port, held, or -1 when
// another test holds it (or the file cannot be made).
int TakeClaim(uint16_t port) {
  if (mkdir(CLAIMS, 01777) == 0) chmod(CLAIMS, 01777);
  std::string path = std::string(CLAIMS) + "/" + std::to_string(port);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  fchmod(fd, 0666);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

LineClaim::LineClaim(uint16_t modem_port, uint16_t our_port, std::string tty, int lock)
    : modem_port_(modem_port), our_port_(our_port), tty_(std::move(tty)), lock_(lock) {}

LineClaim::LineClaim(LineClaim&& other) noexcept { *this = std::move(other); }

LineClaim& LineClaim::operator=(LineClaim&& other) noexcept {
  if (this != &other) {
    Release();
    modem_port_ = other.modem_port_;
    our_port_ = other.our_port_;
    tty_ = std::move(other.tty_);
    lock_ = other.lock_;
    other.lock_ = -1;
  }
  return *this;
}

void LineClaim::Release() {
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
}

std::string LineHolder(uint16_t modem_port, uint16_t our_port, const std::string& tty) {
  for (uint16_t port : {modem_port, our_port})
    if (!UdpFree(port)) return "UDP port " + std::to_string(port) + " is bound";
  std::error_code ec;
  // A dangling link is an iaxmodem's too: it made it and was killed.
  if (std::filesystem::exists(std::filesystem::symlink_status(tty, ec))) return tty + " is there";
  std::string lock = LOCKS + std::filesystem::path(tty).filename().string();
  if (std::filesystem::exists(lock, ec)) {
    pid_t pid = LockHolder(lock);
    // A lock whose process is gone binds nobody; one that names none may
    // be half written.
    if (pid <= 0 || kill(pid, 0) == 0 || errno == EPERM)
      return lock + " holds " + tty + (pid > 0 ? " for pid " + std::to_string(pid) : "");
  }
  return "";
}

std::optional<LineClaim> ClaimLine(uint16_t first, uint16_t last,
                                   const std::function<std::string(uint16_t)>& tty_of,
                                   std::string& error) {
  unsigned pairs = last >= first ? (last - first + 1u) / 2 : 0;
  if (pairs == 0) {
    error = "no pair of ports in " + std::to_string(first) + ".." + std::to_string(last);
    return std::nullopt;
  }
  unsigned start = static_cast<unsigned>(getpid()) % pairs;
  std::string held;
  for (unsigned i = 0; i < pairs; ++i) {
    auto modem_port = static_cast<uint16_t>(first + 2 * ((start + i) % pairs));
    auto our_port = static_cast<uint16_t>(modem_port + 1);
    // The claim first: another test's probes find its pair free until its
    // programs have bound the ports, and only the claim keeps them apart.
    int lock = TakeClaim(modem_port);
    if (lock < 0) {
      held = "ports " + std::to_string(modem_port) + "-" + std::to_string(our_port) +
             " are another test's";
      continue;
    }
    std::string tty = tty_of(modem_port);
    std::string holder = LineHolder(modem_port, our_port, tty);
    if (holder.empty()) return LineClaim(modem_port, our_port, tty, lock);
    close(lock);
    held = holder;
  }
  error = "every pair of ports in " + std::to_string(first) + ".." + std::to_string(last) +
          " is taken; the last: " + held;
  return std::nullopt;
}

std::optional<LineClaim> ClaimModemLine(const std::string& folder, std::string& error) {
  return ClaimLine(LINE_PORTS_FIRST, LINE_PORTS_LAST,
                   [&](uint16_t port) { return folder + "/tty" + ModemName(port); }, error);
}

std::string ModemName(uint16_t modem_port) { return "QX" + std::to_string(modem_port); }

std::string ModemName(const LineClaim& line) { return ModemName(line.modem_port()); }

}  // namespace qxfax::test
