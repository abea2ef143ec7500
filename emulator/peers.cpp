#include "emulator/peers.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "emulator/quoted.h"
#include "platform/linux/memory_image.h"

namespace qxfax::emulator {

namespace {

// The little protocol between two boards, one byte of kind first:
//   caller: 'C' + 20-byte identifier    callee: 'A' + 20-byte identifier, or 'B' (busy)
//   caller: 'H' + 61-byte header line, 'D' + 32-bit little-endian length + bytes, ..., 'E'
//   callee: 'K' once it holds the whole document
constexpr char CALL = 'C';
constexpr char ANSWER = 'A';
constexpr char BUSY = 'B';
constexpr char HEADER = 'H';
constexpr char DATA = 'D';
constexpr char END = 'E';
constexpr char KEPT = 'K';

constexpr int ANSWER_WAIT_MS = 2000;     // a peer that does not answer by then is busy
constexpr int KEPT_WAIT_MS = 10000;
constexpr int BLOCK_WAIT_MS = 600000;    // a paced caller at a slow line speed
// A peer reads what it is sent at once; one that takes none of a block in
// this long has stopped, and the call ends well before the program's own
// wait for the board's answer does.
constexpr int SEND_WAIT_MS = 5000;
constexpr std::size_t MOST_BYTES = std::size_t{256} << 20;

// Sends all of data within wait_ms, giving up early when stop is set;
// returns whether it all went. A peer that is stopped or wedged reads
// nothing, its socket fills, and a plain send would wait for ever, with
// the board's thread, and its stop, behind it.
bool SendAll(int fd, const void* data, std::size_t length, int wait_ms,
             const std::atomic<bool>* stop = nullptr) {
  auto* bytes = static_cast<const uint8_t*>(data);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (length > 0) {
    if (stop != nullptr && *stop) return false;
    ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLOUT, 0};
      int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
      if (ready < 0 && errno != EINTR) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly length bytes within wait_ms, giving up early when stop is
// set; returns whether they came.
bool ReadAll(int fd, void* data, std::size_t length, int wait_ms,
             const std::atomic<bool>* stop = nullptr) {
  auto* bytes = static_cast<uint8_t*>(data);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (length > 0) {
    if (stop != nullptr && *stop) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    ssize_t n = read(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Only boards of this same user may talk to each other.
bool SameUser(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == getuid();
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

class PeerCall final : public FarEnd {
 public:
  PeerCall(int fd, StationId remote, const std::atomic<bool>* stop, Report report)
      : fd_(fd), remote_(remote), stop_(stop), report_(std::move(report)) {}
  ~PeerCall() override { close(fd_); }

  bool Header(std::span<const uint8_t> header) override {
    return Send(&HEADER, 1) && Send(header.data(), header.size());
  }
  bool Block(std::span<const uint8_t> block) override {
    uint8_t frame[5] = {static_cast<uint8_t>(DATA), static_cast<uint8_t>(block.size()),
                        static_cast<uint8_t>(block.size() >> 8),
                        static_cast<uint8_t>(block.size() >> 16),
                        static_cast<uint8_t>(block.size() >> 24)};
    return Send(frame, sizeof frame) && Send(block.data(), block.size());
  }
  bool Finish() override {
    char reply = 0;
    return Send(&END, 1) && ReadAll(fd_, &reply, 1, KEPT_WAIT_MS, stop_) && reply == KEPT;
  }
  // Hanging up is all: the peer drops what it has of an unfinished call.
  void Abandon(uint8_t, const std::string&) override { shutdown(fd_, SHUT_RDWR); }
  StationId RemoteId() const override { return remote_; }

 private:
  // Returns whether all of it went; when not, once, a report line says why.
  bool Send(const void* data, std::size_t length) {
    if (SendAll(fd_, data, length, SEND_WAIT_MS, stop_)) return true;
    if (!told_ && report_) {
      bool stopping = stop_ != nullptr && *stop_;
      int seconds = SEND_WAIT_MS / 1000;
      report_(stopping ? std::string("hanging up on the peer board: faxboard is stopping")
                       : errno == EAGAIN || errno == EWOULDBLOCK
                           ? "the peer board took nothing for " + std::to_string(seconds) +
                                 " s; hanging up"
                           : std::string("the peer board hung up"));
    }
    told_ = true;
    return false;
  }

  int fd_;
  StationId remote_;
  const std::atomic<bool>* stop_;
  Report report_;
  bool told_ = false;
};

}  // namespace

bool IsPeerNumber(const std::string& number) {
  if (number.empty() || number.size() > 40) return false;
  for (char c : number) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              c == '+' || c == '-' || c == '#' || c == '*';
    if (!ok) return false;
  }
  return true;
}

bool PeerFolder::Prepare(std::string& error) const {
  return linux::EnsurePrivateDirectory(dir_, error);
}

DialResult DialPeer(const std::string& path, const StationId& own_id,
                    std::unique_ptr<FarEnd>& far, const Report& report,
                    const std::atomic<bool>* stop) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return DialResult::NO_PEER;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return DialResult::NO_PEER;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // No socket, or one left by a board that is gone.
    close(fd);
    return DialResult::NO_PEER;
  }
  if (!SameUser(fd)) {
    if (report) report(path + " belongs to another user; not calling it");
    close(fd);
    return DialResult::NO_PEER;
  }
  uint8_t hello[1 + 20];
  hello[0] = static_cast<uint8_t>(CALL);
  std::memcpy(hello + 1, own_id.data(), own_id.size());
  char reply = 0;
  if (!SendAll(fd, hello, sizeof hello, ANSWER_WAIT_MS, stop) ||
      !ReadAll(fd, &reply, 1, ANSWER_WAIT_MS, stop) || reply != ANSWER) {
    close(fd);
    return DialResult::BUSY;
  }
  StationId remote{};
  if (!ReadAll(fd, remote.data(), remote.size(), ANSWER_WAIT_MS, stop)) {
    close(fd);
    return DialResult::BUSY;
  }
  far = std::make_unique<PeerCall>(fd, remote, stop, report);
  return DialResult::CONNECTED;
}

PeerListener::PeerListener(std::string path, StationId own_id, IncomingQueue& queue,
                           Report report)
    : path_(std::move(path)), own_id_(own_id), queue_(queue), report_(std::move(report)) {}

PeerListener::~PeerListener() { Stop(); }

bool PeerListener::Start(std::string& error) {
  auto fail = [&error](std::string why) {
    error = std::move(why);
    return false;
  };
  sockaddr_un address{};
  if (!FillAddress(path_, address)) return fail("the peer socket path " + path_ + " is too long");
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EADDRINUSE) return fail("cannot listen on " + path_ + ": " + std::strerror(errno));
    // A socket file is there: a live board answers on it, a dead one's does
    // not and may go.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    if (live) return fail("another faxboard already has the number of " + path_);
    struct stat st {};
    if (lstat(path_.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      return fail(path_ + " is in the way and is not a socket");
    }
    unlink(path_.c_str());
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return fail("cannot listen on " + path_ + ": " + std::strerror(errno));
    }
  }
  chmod(path_.c_str(), 0600);
  if (listen(listen_fd_, 4) != 0) {
    return fail("cannot listen on " + path_ + ": " + std::strerror(errno));
  }
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void PeerListener::Stop() {
  if (!thread_.joinable()) {
    // Never served: the socket file, if any, is another board's.
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  stop_ = true;
  thread_.join();
  close(listen_fd_);
  listen_fd_ = -1;
  unlink(path_.c_str());
}

void PeerListener::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (SameUser(fd)) Answer(fd);
    close(fd);
  }
}

void PeerListener::Answer(int fd) {
  uint8_t hello[1 + 20];
  if (!ReadAll(fd, hello, sizeof hello, ANSWER_WAIT_MS, &stop_) || hello[0] != CALL) return;
  IncomingCall call;
  std::memcpy(call.caller.data(), hello + 1, call.caller.size());
  call.from = "peer " + Quoted(call.caller);
  if (queue_.Busy()) {
    SendAll(fd, &BUSY, 1, ANSWER_WAIT_MS, &stop_);
    if (report_) report_(call.from + " called: busy");
    return;
  }
  uint8_t answer[1 + 20];
  answer[0] = static_cast<uint8_t>(ANSWER);
  std::memcpy(answer + 1, own_id_.data(), own_id_.size());
  if (!SendAll(fd, answer, sizeof answer, ANSWER_WAIT_MS, &stop_)) return;
  std::vector<uint8_t> data;
  for (;;) {
    char kind = 0;
    if (!ReadAll(fd, &kind, 1, BLOCK_WAIT_MS, &stop_)) {
      if (report_) report_(call.from + " hung up before the end; nothing kept");
      return;
    }
    if (kind == HEADER) {
      uint8_t header[61];
      if (!ReadAll(fd, header, sizeof header, BLOCK_WAIT_MS, &stop_)) return;
    } else if (kind == DATA) {
      uint8_t length_bytes[4];
      if (!ReadAll(fd, length_bytes, 4, BLOCK_WAIT_MS, &stop_)) return;
      std::size_t length = length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16 |
                           std::size_t{length_bytes[3]} << 24;
      if (length > 1960 || data.size() + length > MOST_BYTES) return;
      std::size_t at = data.size();
      data.resize(at + length);
      if (!ReadAll(fd, data.data() + at, length, BLOCK_WAIT_MS, &stop_)) return;
    } else if (kind == END) {
      break;
    } else {
      return;
    }
  }
  std::size_t bytes = data.size();
  call.stretches.push_back(std::move(data));
  queue_.Add(std::move(call));
  SendAll(fd, &KEPT, 1, ANSWER_WAIT_MS, &stop_);
  if (report_) report_("took a call of " + std::to_string(bytes) + " bytes; it waits for the program");
}

}  // namespace qxfax::emulator
