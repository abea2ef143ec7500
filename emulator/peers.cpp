/*
 * Carries calls between boards over Unix stream sockets, on both the dialling and the answering
 * side. DialPeer connects, sends a 22-byte hello and turns the reply into a DialResult; PeerCall
 * then sends a bytes call as frames, each opened by one kind byte. PeerListener runs Serve on its
 * own thread, which takes one caller at a time through Answer and queues a bytes call once
 * TakeBytes has all of it. Both sides must agree byte for byte, so a change to a frame or greeting
 * belongs in both.
 */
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

using namespace peer;

constexpr std::size_t MOST_BYTES = std::size_t{256} << 20;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 characters
  // passes and one of 108 is turned down rather than cut short.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

class PeerCall final : public FarEnd {
 public:
  PeerCall(int fd, StationId remote, const std::atomic<bool>* stop, Report report)
      : fd_(fd), remote_(remote), stop_(stop), report_(std::move(report)) {}
  ~PeerCall() override { close(fd_); }

  // The listener reads exactly 61 bytes after the HEADER byte, so a header of another length would
  // put the two sides out of step.
  bool Header(std::span<const uint8_t> header) override {
    return Send(&HEADER, 1) && Send(header.data(), header.size());
  }
  // The length goes in four bytes, lowest first: 1960 is 0x7A8 and is sent as A8 07 00 00. The
  // listener drops the call when a block is longer than 1960.
  bool Block(std::span<const uint8_t> block) override {
    uint8_t frame[5] = {static_cast<uint8_t>(DATA), static_cast<uint8_t>(block.size()),
                        static_cast<uint8_t>(block.size() >> 8),
                        static_cast<uint8_t>(block.size() >> 16),
                        static_cast<uint8_t>(block.size() >> 24)};
    return Send(frame, sizeof frame) && Send(block.data(), block.size());
  }
  // True only when the peer has confirmed with KEPT, which it sends after queueing the call;
  // silence, a hang-up or another byte counts as failure.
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
    // Later sends on a dead call come here too, and told_ keeps the report to one line. Stopping
    // is tested first, as it is neither a timeout nor the peer's doing.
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
  PeerLine line;
  DialResult result = DialPeer(path, own_id, LineKind::BYTES, line, report, stop);
  // PeerLine has no destructor that closes its socket, so MakeByteCall takes it over here; far is
  // left alone on other results.
  if (result == DialResult::CONNECTED) far = MakeByteCall(line, stop, report);
  return result;
}

std::unique_ptr<FarEnd> MakeByteCall(PeerLine line, const std::atomic<bool>* stop, Report report) {
  return std::make_unique<PeerCall>(line.fd, line.remote, stop, std::move(report));
}

// Failures before the hello give NO_PEER, failed sends and reads from then on BUSY. Each failing
// path closes fd, and line.fd is set only at the very end, so the caller has a socket to close
// only on CONNECTED.
DialResult DialPeer(const std::string& path, const StationId& own_id, LineKind kind,
                    PeerLine& line, const Report& report, const std::atomic<bool>* stop) {
  sockaddr_un address{};
  if (!FillAddress(path, address)) return DialResult::NO_PEER;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return DialResult::NO_PEER;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // No socket, or one left by a board that is gone.
    close(fd);
    return DialResult::NO_PEER;
  }
  // Tested before the hello, so that another user's process is not sent this board's identifier.
  if (!SameUser(fd)) {
    if (report) report(path + " belongs to another user; not calling it");
    close(fd);
    return DialResult::NO_PEER;
  }
  // Byte 0 is CALL, bytes 1 to 20 the identifier and byte 21 the line kind; Answer reads the same
  // 22 bytes.
  uint8_t hello[1 + 20 + 1];
  hello[0] = static_cast<uint8_t>(CALL);
  std::memcpy(hello + 1, own_id.data(), own_id.size());
  hello[21] = static_cast<uint8_t>(LineKindByte(kind));
  char reply = 0;
  // A BUSY byte from the peer needs no case of its own: whatever is neither ANSWER nor REFUSED
  // ends here.
  if (!SendAll(fd, hello, sizeof hello, ANSWER_WAIT_MS, stop) ||
      !ReadAll(fd, &reply, 1, ANSWER_WAIT_MS, stop) || (reply != ANSWER && reply != REFUSED)) {
    close(fd);
    return DialResult::BUSY;
  }
  if (reply == REFUSED) {
    uint8_t theirs = 0;
    auto their_kind = ReadAll(fd, &theirs, 1, ANSWER_WAIT_MS, stop) ? LineKindOf(theirs)
                                                                    : std::nullopt;
    if (report) {
      report(std::string("the peer board is on a ") +
             (their_kind ? LineKindName(*their_kind) : "different") + " line, this one on " +
             LineKindName(kind) + ": it refused the call");
    }
    close(fd);
    return DialResult::REFUSED;
  }
  if (!ReadAll(fd, line.remote.data(), line.remote.size(), ANSWER_WAIT_MS, stop)) {
    close(fd);
    return DialResult::BUSY;
  }
  line.fd = fd;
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
    // lstat does not follow a symbolic link, so a link at this path fails the test and is left
    // alone, as is an ordinary file.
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
  // Started last, so a joinable thread_ tells Stop that this listener bound the path and has a
  // socket file to remove.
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
  // The thread must end before the descriptor is closed, since Serve still polls it. A second Stop
  // finds neither thread nor descriptor, so the destructor may follow an explicit call.
  thread_.join();
  close(listen_fd_);
  listen_fd_ = -1;
  unlink(path_.c_str());
}

void PeerListener::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms limit lets an idle listener notice stop_.
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (SameUser(fd)) Answer(fd);
    // Closed here for every outcome, so Answer can return early without closing it.
    close(fd);
  }
}

void PeerListener::Answer(int fd) {
  uint8_t hello[1 + 20 + 1];
  if (!ReadAll(fd, hello, sizeof hello, ANSWER_WAIT_MS, &stop_) || hello[0] != CALL) return;
  IncomingCall call;
  std::memcpy(call.caller.data(), hello + 1, call.caller.size());
  call.from = "peer " + Quoted(call.caller);
  LineKind own = fax_ ? fax_->line.kind : LineKind::BYTES;
  auto theirs = LineKindOf(hello[21]);
  // An unknown kind byte gives an empty optional, which never equals own, so it is refused too.
  // Coming before the busy test, this tells a caller on the wrong line so even while the queue is
  // busy.
  if (theirs != own) {
    uint8_t refusal[2] = {static_cast<uint8_t>(REFUSED), static_cast<uint8_t>(LineKindByte(own))};
    SendAll(fd, refusal, sizeof refusal, ANSWER_WAIT_MS, &stop_);
    if (report_) {
      report_(call.from + " called on a " + (theirs ? LineKindName(*theirs) : "strange") +
              " line; this board's is " + LineKindName(own) + ": refused");
    }
    return;
  }
  if (queue_.Busy()) {
    SendAll(fd, &BUSY, 1, ANSWER_WAIT_MS, &stop_);
    if (report_) report_(call.from + " called: busy");
    return;
  }
  uint8_t answer[1 + 20];
  answer[0] = static_cast<uint8_t>(ANSWER);
  std::memcpy(answer + 1, own_id_.data(), own_id_.size());
  if (!SendAll(fd, answer, sizeof answer, ANSWER_WAIT_MS, &stop_)) return;
  if (own == LineKind::BYTES) return TakeBytes(fd, std::move(call));
  // A kind other than BYTES can only have come from fax_, so fax_ is not null here.
  ReceiveFax(fd, std::move(call), *fax_, queue_, report_, &stop_);
}

void PeerListener::TakeBytes(int fd, IncomingCall call) {
  std::vector<uint8_t> data;
  for (;;) {
    char kind = 0;
    if (!ReadAll(fd, &kind, 1, BLOCK_WAIT_MS, &stop_)) {
      if (report_) report_(call.from + " hung up before the end; nothing kept");
      return;
    }
    if (kind == HEADER) {
      // The header is not kept, but its bytes must be read for the next kind byte to be found.
      uint8_t header[61];
      if (!ReadAll(fd, header, sizeof header, BLOCK_WAIT_MS, &stop_)) return;
    } else if (kind == DATA) {
      uint8_t length_bytes[4];
      if (!ReadAll(fd, length_bytes, 4, BLOCK_WAIT_MS, &stop_)) return;
      std::size_t length = length_bytes[0] | length_bytes[1] << 8 | length_bytes[2] << 16 |
                           std::size_t{length_bytes[3]} << 24;
      // Both limits are checked before the buffer grows, so an oversized length claims no memory.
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
  // Queued before KEPT goes out, so a sender that sees KEPT knows the call is held. The early
  // returns above never get here and leave the queue untouched.
  queue_.Add(std::move(call));
  SendAll(fd, &KEPT, 1, ANSWER_WAIT_MS, &stop_);
  if (report_) report_("took a call of " + std::to_string(bytes) + " bytes; it waits for the program");
}

}  // namespace qxfax::emulator
