/*
 * Carries the relay's bytes over TCP or a serial device behind one interface. RelayPort::Make
 * picks the kind from the form of the setting and opens nothing; Connect has to succeed before
 * Read or Write can move bytes. Both kinds keep a nonblocking descriptor, -1 while closed, and
 * share the same read and write loops. TCP traffic is escaped on the way out and unescaped on the
 * way in, while serial bytes pass unchanged. A read or write that fails closes the descriptor, so
 * Fd() shows when to connect again.
 */
#include "emulator/relay_port.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace qxfax::emulator {

namespace {

constexpr uint8_t NULLMODEM_ESCAPE = 0xFF;
// Raises CTS and DSR on the DOS side: the relay sees that someone is there.
constexpr uint8_t NULLMODEM_LINES_UP[] = {NULLMODEM_ESCAPE, 0x03};
constexpr char TCP_PREFIX[] = "tcp:";

// Returns whether all of bytes went out on fd, waiting for room as needed.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  // A write may take only part: if 4 of 10 bytes go, the span shrinks to the other 6. An empty
  // span succeeds without touching fd.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd, POLLOUT, 0};
      if (::poll(&wait, 1, 1000) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Returns false when fd is closed or failed; appends what it held.
bool ReadAvailable(int fd, std::vector<uint8_t>& data) {
  uint8_t chunk[4096];
  // Reads until the descriptor is drained, so fd must be nonblocking or the last read would hang.
  // Bytes gathered before an end or error stay in data even when the result is false.
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      data.insert(data.end(), chunk, chunk + n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

class TcpPort : public RelayPort {
 public:
  TcpPort(std::string name, std::string host, std::string port)
      : name_(std::move(name)), host_(std::move(host)), port_(std::move(port)) {}
  ~TcpPort() override { Close(); }

  bool Connect(std::string& error) override {
    // The address loop runs only while fd_ is negative, so an old descriptor left here would keep
    // it from dialling.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int failed = ::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found); failed != 0) {
      error = name_ + ": " + ::gai_strerror(failed);
      return false;
    }
    // Stands if no socket can be made; each failed connect replaces it. It remains set after a
    // success too, so callers must go by the return value.
    error = name_ + ": no address";
    for (addrinfo* at = found; at != nullptr && fd_ < 0; at = at->ai_next) {
      int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
      if (fd < 0) continue;
      // The socket is still blocking here, so connect gives its final result instead of
      // EINPROGRESS; O_NONBLOCK follows once it stands.
      if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
        fd_ = fd;
      } else {
        error = name_ + ": " + std::strerror(errno);
        ::close(fd);
      }
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) return false;
    // Small frames go at once: the program waits on each answer.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // An FF left over from the last connection would swallow the first byte of this one.
    pending_ = false;
    // Sent past Write, which would double the FF and turn the command FF 03 into the data bytes FF
    // and 03.
    if (!WriteAll(fd_, NULLMODEM_LINES_UP)) {
      error = name_ + ": " + std::strerror(errno);
      Close();
      return false;
    }
    return true;
  }

  int Fd() const override { return fd_; }

  bool Read(std::vector<uint8_t>& data) override {
    if (fd_ < 0) return false;
    raw_.clear();
    bool open = ReadAvailable(fd_, raw_);
    // Decoded before any Close, so the last bytes of a dying connection still reach the caller
    // along with false.
    UnescapeNullModem(raw_, pending_, data);
    if (!open) Close();
    return open;
  }

  bool Write(std::span<const uint8_t> bytes) override {
    if (fd_ < 0) return false;
    escaped_.clear();
    EscapeNullModem(bytes, escaped_);
    if (WriteAll(fd_, escaped_)) return true;
    Close();
    return false;
  }

  void Close() override {
    // Setting -1 makes a repeated Close harmless; closing the old number twice could hit a
    // descriptor opened since by another thread.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const std::string& Name() const override { return name_; }

 private:
  std::string name_, host_, port_;
  int fd_ = -1;
  // True between reads when the last byte taken was an FF whose partner has not come yet.
  bool pending_ = false;
  std::vector<uint8_t> raw_, escaped_;
};

class SerialPort : public RelayPort {
 public:
  explicit SerialPort(std::string path) : path_(std::move(path)) {}
  ~SerialPort() override { Close(); }

  bool Connect(std::string& error) override {
    Close();
    // O_NONBLOCK also keeps open from waiting for a carrier, as CLOCAL is not yet set.
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = path_ + ": " + std::strerror(errno);
      return false;
    }
    termios line{};
    if (::tcgetattr(fd, &line) != 0) {
      error = path_ + ": not a serial line (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    // 115200 bit/s, 8 data bits, no parity, one stop bit, raw bytes; no
    // flow control of either kind (a null-modem cable of three wires has
    // none), CLOCAL so that the missing carrier does not hang up the line.
    ::cfmakeraw(&line);
    ::cfsetispeed(&line, B115200);
    ::cfsetospeed(&line, B115200);
    // CSIZE is a mask over the size bits, so it is cleared before CS8 goes in.
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &line) != 0) {
      error = path_ + ": cannot set 115200 8N1 (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    // Stored only once the line is set up, so a failed attempt leaves the port closed.
    fd_ = fd;
    return true;
  }

  int Fd() const override { return fd_; }

  bool Read(std::vector<uint8_t>& data) override {
    if (fd_ < 0) return false;
    bool open = ReadAvailable(fd_, data);
    if (!open) Close();
    return open;
  }

  bool Write(std::span<const uint8_t> bytes) override {
    if (fd_ >= 0 && WriteAll(fd_, bytes)) return true;
    Close();
    return false;
  }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  const std::string& Name() const override { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

// From FF 03 41 FF FF, data gains 41 FF: the first pair is dropped, the last yields one byte. If a
// chunk ends in a lone FF, pending stays true and the next chunk's first byte completes the pair.
void UnescapeNullModem(std::span<const uint8_t> in, bool& pending, std::vector<uint8_t>& data) {
  for (uint8_t byte : in) {
    if (pending) {
      pending = false;
      if (byte == NULLMODEM_ESCAPE) data.push_back(byte);
      continue;
    }
    if (byte == NULLMODEM_ESCAPE) {
      pending = true;
      continue;
    }
    data.push_back(byte);
  }
}

void EscapeNullModem(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  for (uint8_t byte : bytes) {
    out.push_back(byte);
    if (byte == NULLMODEM_ESCAPE) out.push_back(byte);
  }
}

std::unique_ptr<RelayPort> RelayPort::Make(const std::string& setting, std::string& error) {
  if (setting.rfind(TCP_PREFIX, 0) == 0) {
    // sizeof counts the closing NUL, hence the - 1: four characters are skipped.
    std::string rest = setting.substr(sizeof TCP_PREFIX - 1);
    // The last colon parts host from port, so "[::1]:5100" splits into "[::1]" and "5100". The
    // port's text is not checked here; getaddrinfo judges it in Connect.
    auto colon = rest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
      error = "--relay " + setting + ": tcp:HOST:PORT";
      return nullptr;
    }
    std::string host = rest.substr(0, colon);
    // [::1]:5100 names an IPv6 address as URLs do.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::make_unique<TcpPort>(setting, host, rest.substr(colon + 1));
  }
  // Only absolute paths pass; whether the device exists shows first in Connect.
  if (setting.empty() || setting.front() != '/') {
    error = "--relay " + setting + ": tcp:HOST:PORT or a serial device's path";
    return nullptr;
  }
  return std::make_unique<SerialPort>(setting);
}

}  // namespace qxfax::emulator
