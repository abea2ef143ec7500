// A TCP connection with a deadline on every connect, write and read: a
// server that hangs or goes away costs the caller at most that deadline,
// never a hang. This file alone touches sockets; the protocol never does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qxfax::hylafax {

class TcpStream {
 public:
  // Returns a stream connected to host:port (IPv4) within timeout_ms, or
  // nullptr with error.
  static std::unique_ptr<TcpStream> Connect(const std::string& host, uint16_t port,
                                            int timeout_ms, std::string& error);
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  // Returns whether every byte went within timeout_ms; error says why not.
  bool Send(std::string_view bytes, int timeout_ms, std::string& error);
  // Returns the bytes read into buffer (0: the peer closed), or nothing with
  // error when none came within timeout_ms.
  std::optional<size_t> Receive(char* buffer, size_t size, int timeout_ms, std::string& error);
  // Ends our side's writing, so the peer sees the end of a file.
  void ShutdownWrite();
  // Returns the peer's address, dotted.
  const std::string& PeerAddress() const { return peer_; }

 private:
  TcpStream(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
  int fd_;
  std::string peer_;
};

}  // namespace qxfax::hylafax
