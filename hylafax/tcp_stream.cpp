/*
 * Wraps one non-blocking IPv4 socket so that the caller sees plain connect, send and receive calls
 * that time out. Connect resolves the host, starts the connection and hands back a stream that
 * owns the descriptor. Connecting, Send and Receive share one pattern: WaitFor polls for
 * readiness, then the socket call itself tells how things went. Failures come back as a return
 * value with text in error.
 */
#include "hylafax/tcp_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qxfax::hylafax {
namespace {

// Returns whether fd became ready for events within timeout_ms; error says
// why not.
bool WaitFor(int fd, short events, int timeout_ms, const char* what, std::string& error) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = poll(&entry, 1, timeout_ms);
    // POLLERR and POLLHUP count as ready too; the socket call or SO_ERROR check after the wait
    // finds the actual failure.
    if (ready > 0) return true;
    if (ready == 0) {
      error = std::string("no ") + what + " within " + std::to_string(timeout_ms) + " ms";
      return false;
    }
    if (errno != EINTR) {
      error = std::string("poll: ") + std::strerror(errno);
      return false;
    }
  }
}

}  // namespace

std::unique_ptr<TcpStream> TcpStream::Connect(const std::string& host, uint16_t port,
                                              int timeout_ms, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int failed = getaddrinfo(host.c_str(), nullptr, &hints, &found); failed != 0) {
    error = "cannot find host " + host + ": " + gai_strerror(failed);
    return nullptr;
  }
  // Copied out because freeaddrinfo releases the list. The hints ask for AF_INET alone, which
  // makes the cast valid, and the lookup names no service, so the port is filled in here.
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = htons(port);
  char dotted[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
  std::string where = std::string(dotted) + ":" + std::to_string(port);

  // Non-blocking from the start, so the connect too waits no longer than
  // its deadline; every later wait goes through poll.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  // From here the stream owns fd, so each early return below closes it through the destructor.
  std::unique_ptr<TcpStream> stream(new TcpStream(fd, dotted));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      error = "cannot connect to " + where + ": " + std::strerror(errno);
      return nullptr;
    }
    if (!WaitFor(fd, POLLOUT, timeout_ms, "connection", error)) {
      error = "cannot connect to " + where + ": " + error;
      return nullptr;
    }
    // Being writable only says the attempt is over, not that it worked. SO_ERROR holds the
    // outcome: 0 when connected, otherwise an errno value such as ECONNREFUSED.
    int failed = 0;
    socklen_t length = sizeof failed;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &failed, &length);
    if (failed != 0) {
      error = "cannot connect to " + where + ": " + std::strerror(failed);
      return nullptr;
    }
  }
  return stream;
}

TcpStream::~TcpStream() { close(fd_); }

bool TcpStream::Send(std::string_view bytes, int timeout_ms, std::string& error) {
  while (!bytes.empty()) {
    if (!WaitFor(fd_, POLLOUT, timeout_ms, "room to write", error)) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it SIGPIPE
    // would by default end the process.
    ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = std::string("send: ") + std::strerror(errno);
      return false;
    }
    // send may take only part: if 600 of 1000 bytes go, the loop waits again and offers the other
    // 400.
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

std::optional<size_t> TcpStream::Receive(char* buffer, size_t size, int timeout_ms,
                                         std::string& error) {
  for (;;) {
    if (!WaitFor(fd_, POLLIN, timeout_ms, "answer", error)) return std::nullopt;
    ssize_t got = recv(fd_, buffer, size, 0);
    if (got >= 0) return static_cast<size_t>(got);
    // Readiness can be gone by the time recv runs, so EAGAIN means wait again, not failure.
    if (errno == EINTR || errno == EAGAIN) continue;
    error = std::string("recv: ") + std::strerror(errno);
    return std::nullopt;
  }
}

// Closes only the writing half: Receive still works, and the descriptor stays open until the
// destructor.
void TcpStream::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

}  // namespace qxfax::hylafax
