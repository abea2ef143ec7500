/*
 * Carries the endpoint's datagrams over one non-blocking IPv4 socket and times the steps.
 * Addresses and ports stay in host byte order in Address and are swapped where they meet a
 * sockaddr. Flush takes what the endpoint has queued and passes it to Send, while ReceiveUntil
 * hands arrivals to a handler until a deadline. Times are 32-bit milliseconds that wrap, so they
 * are compared by signed difference.
 */
#include "iax2/udp_line.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace qxfax::iax2 {
namespace {

// The largest IAX2 datagram we take; a voice frame is 332 bytes.
constexpr std::size_t MAX_DATAGRAM_BYTES = 4096;
// A pacer this far behind starts again from now.
constexpr uint32_t PACER_RESYNC_MS = 200;

sockaddr_in ToSockaddr(const Address& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_addr.s_addr = htonl(address.ipv4);
  out.sin_port = htons(address.port);
  return out;
}

}  // namespace

uint32_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are widened to 64 bits before the multiplication and the sum is then cut to its low 32
  // bits, so the count wraps to 0 without a jump.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

std::optional<Address> Resolve(const HostPort& where, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  int failed = getaddrinfo(where.host.c_str(), nullptr, &hints, &found);
  if (failed != 0 || !found) {
    error = "cannot find the address of " + where.host + ": " + gai_strerror(failed);
    return std::nullopt;
  }
  Address address;
  // The hints ask for AF_INET alone, so the first result is a sockaddr_in. It is read before
  // freeaddrinfo releases the list.
  address.ipv4 = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
  address.port = where.port;
  freeaddrinfo(found);
  return address;
}

std::unique_ptr<UdpSocket> UdpSocket::Open(const std::string& address, uint16_t port,
                                           std::string& error) {
  sockaddr_in bind_to{};
  bind_to.sin_family = AF_INET;
  bind_to.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &bind_to.sin_addr) != 1) {
    error = "\"" + address + "\" is not an IPv4 address to listen on";
    return nullptr;
  }
  // Non-blocking, so that the inner loop of ReceiveUntil ends once the queue is empty instead of
  // hanging in recvfrom.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::string("cannot make a UDP socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&bind_to), sizeof bind_to) != 0) {
    // The message is built before close, which may change errno.
    error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<UdpSocket>(new UdpSocket(fd));
}

UdpSocket::~UdpSocket() { close(fd_); }

uint16_t UdpSocket::Port() const {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.sin_port);
}

bool UdpSocket::Send(const Datagram& datagram, std::string& error) {
  sockaddr_in to = ToSockaddr(datagram.to);
  ssize_t sent = sendto(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (sent == static_cast<ssize_t>(datagram.bytes.size())) return true;
  error = std::string("cannot send a datagram: ") + std::strerror(errno);
  return false;
}

unsigned UdpSocket::ReceiveUntil(uint32_t deadline_ms, const Handler& handler) {
  unsigned count = 0;
  uint8_t buffer[MAX_DATAGRAM_BYTES];
  for (;;) {
    // The signed difference survives the wrap: deadline 5 with the clock at 4294967291 leaves 10
    // ms. A deadline already past is polled with 0, so datagrams that are waiting are still taken.
    int32_t left = static_cast<int32_t>(deadline_ms - MonotonicMs());
    pollfd wait{fd_, POLLIN, 0};
    int ready = poll(&wait, 1, left > 0 ? left : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return count;
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t got = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got < 0) break;
      Address address{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
      handler(std::span<const uint8_t>(buffer, static_cast<std::size_t>(got)), address);
      ++count;
    }
    if (left <= 0) return count;
  }
}

uint32_t Pacer::Next(uint32_t now_ms) {
  next_ms_ += VOICE_FRAME_MS;
  // More than 200 ms behind drops the missed steps: with 1020 due, a now of 1300 returns 1300, but
  // a now of 1220 still returns 1020 and the caller catches up.
  if (static_cast<int32_t>(now_ms - next_ms_) > static_cast<int32_t>(PACER_RESYNC_MS))
    next_ms_ = now_ms;
  return next_ms_;
}

bool Flush(Endpoint& endpoint, UdpSocket& socket, std::string& error) {
  bool ok = true;
  // Each failure overwrites error, so it tells of the last one.
  for (const auto& datagram : endpoint.TakeOutgoing())
    if (!socket.Send(datagram, error)) ok = false;
  return ok;
}

}  // namespace qxfax::iax2
