#include "tests/dos/relay_link_proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qxfax::test {

namespace {

constexpr int POLL_MS = 20;  // how soon the thread sees a stop or a reconnect

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// Returns a socket connected to the loopback's port, or -1.
int ConnectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Moves what waits on from to to; returns the bytes moved, or -1 once
// either side is gone.
ssize_t Pass(int from, int to, std::size_t most) {
  char buffer[4096];
  ssize_t got = ::read(from, buffer, most < sizeof buffer ? most : sizeof buffer);
  if (got <= 0) return -1;
  for (ssize_t sent = 0; sent < got;) {
    ssize_t n = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
    if (n <= 0) return -1;
    sent += n;
  }
  return got;
}

}  // namespace

LinkProxy::LinkProxy(int dosbox_port) : dosbox_port_(dosbox_port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 4) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LinkProxy::~LinkProxy() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void LinkProxy::CutAfter(std::size_t limit) {
  std::lock_guard lock(mutex_);
  cut_at_ = from_dosbox_.load() + limit;
}

void LinkProxy::Reconnect() {
  std::lock_guard lock(mutex_);
  cut_at_ = 0;
  cut_ = false;
}

void LinkProxy::Serve() {
  int board = -1, dosbox = -1;
  auto close_both = [&] {
    if (board >= 0) ::close(board);
    if (dosbox >= 0) ::close(dosbox);
    board = dosbox = -1;
  };
  while (!stop_.load()) {
    if (board < 0) {
      // Held off after a cut: faxboard's tries wait in the backlog, or fail.
      pollfd wait{listen_fd_, POLLIN, 0};
      if (cut_.load() || ::poll(&wait, 1, POLL_MS) <= 0) {
        if (cut_.load()) ::usleep(POLL_MS * 1000);
        continue;
      }
      board = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // DOSBox not up yet: faxboard sees the link close and tries again.
      dosbox = board >= 0 ? ConnectTo(dosbox_port_) : -1;
      if (dosbox < 0) close_both();
      continue;
    }
    pollfd waits[2] = {{board, POLLIN, 0}, {dosbox, POLLIN, 0}};
    if (::poll(waits, 2, POLL_MS) <= 0) continue;
    if (waits[0].revents != 0 && Pass(board, dosbox, 4096) < 0) {
      close_both();
      continue;
    }
    if (waits[1].revents != 0) {
      std::size_t most = 4096;
      {
        std::lock_guard lock(mutex_);
        // Exactly the bytes before the cut go through.
        if (cut_at_ != 0) most = cut_at_ - from_dosbox_.load();
      }
      ssize_t moved = most == 0 ? 0 : Pass(dosbox, board, most);
      if (moved < 0) {
        close_both();
        continue;
      }
      from_dosbox_ += static_cast<std::size_t>(moved);
      std::lock_guard lock(mutex_);
      if (cut_at_ != 0 && from_dosbox_.load() >= cut_at_) {
        close_both();
        cut_ = true;
        cut_at_ = 0;
      }
    }
  }
  close_both();
}

}  // namespace qxfax::test
