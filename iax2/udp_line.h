// The endpoint on a real network: a UDP socket, a wait for datagrams with
// a deadline, and a pacer that steps every 20 ms on the monotonic clock.
// This file alone touches sockets and clocks; the protocol never does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "iax2/endpoint.h"
#include "iax2/line_settings.h"

namespace qxfax::iax2 {

// Returns milliseconds of the monotonic clock (they wrap after 49 days;
// the endpoint only ever takes differences).
uint32_t MonotonicMs();

// Returns the IPv4 address of host:port, or nothing with error.
std::optional<Address> Resolve(const HostPort& where, std::string& error);

class UdpSocket {
 public:
  using Handler = std::function<void(std::span<const uint8_t> datagram, const Address& from)>;

  // Returns a socket bound to address:port (port 0: any), or nullptr with
  // error.
  static std::unique_ptr<UdpSocket> Open(const std::string& address, uint16_t port,
                                         std::string& error);
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Returns whether the datagram went; error says why not.
  bool Send(const Datagram& datagram, std::string& error);
  // Hands every datagram that comes to handler until the monotonic clock
  // reaches deadline_ms. Returns the number of datagrams.
  unsigned ReceiveUntil(uint32_t deadline_ms, const Handler& handler);
  // Returns the port the socket is bound to.
  uint16_t Port() const;

 private:
  explicit UdpSocket(int fd) : fd_(fd) {}
  int fd_;
};

// Steps of 20 ms: each Next() returns the time the next step is due. A
// pacer left far behind (the process was stopped) starts again from now
// rather than running the lost steps in a burst.
class Pacer {
 public:
  explicit Pacer(uint32_t start_ms) : next_ms_(start_ms) {}
  // Returns the time of the next step, given the time now.
  uint32_t Next(uint32_t now_ms);

 private:
  uint32_t next_ms_;
};

// Sends everything the endpoint has to send. Returns false, with error,
// when a datagram could not go (the rest are still tried).
bool Flush(Endpoint& endpoint, UdpSocket& socket, std::string& error);

}  // namespace qxfax::iax2
