// The DOS end of a relay link, played on Linux: a listening TCP port, as
// DOSBox's nullmodem has, behind which a window is kept in step with
// faxboard's by the link's own frames, and a program's side that writes
// into that window and posts codes as a DOS program would.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "relay/frame.h"
#include "relay/runs.h"
#include "relay/session.h"

namespace qxfax::test {

class DosRelayStandIn {
 public:
  // Listens on the loopback at a port of its own; Port() is -1 when it
  // could not.
  DosRelayStandIn();
  ~DosRelayStandIn();
  DosRelayStandIn(const DosRelayStandIn&) = delete;
  DosRelayStandIn& operator=(const DosRelayStandIn&) = delete;

  int Port() const { return port_; }
  // Returns the --relay setting that reaches this end.
  std::string Setting() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

  // Takes faxboard's connection and answers its HELLO with the window as
  // it stands. Returns whether the window is in step, with the board's
  // signature in it, within wait_ms.
  bool Come(int wait_ms);

  uint8_t Read(uint16_t offset) const { return window_[offset]; }
  std::span<const uint8_t> Bytes(uint16_t offset, uint16_t length) const {
    return std::span<const uint8_t>(window_).subspan(offset, length);
  }
  void Write(uint16_t offset, uint8_t byte) { window_[offset] = byte; }
  void CopyIn(uint16_t offset, std::span<const uint8_t> bytes);
  void WriteWord(uint16_t offset, uint16_t word);

  // Posts code as a program does: what was written goes first, COMMAND
  // last; then waits until COMMAND holds something else. Returns that, or
  // code when nothing came within wait_ms or the link went.
  uint8_t Post(uint8_t code, int wait_ms);
  // Sends what was written and waits until COMMAND holds something other
  // than code. Returns what it holds then (code when nothing came).
  uint8_t Await(uint8_t code, int wait_ms);

 private:
  // Sends what the program wrote since the last call and takes what
  // comes, waiting up to wait_ms for it. Returns false when the link went.
  bool Pump(int wait_ms);
  void Take(const relay::Frame& frame);
  bool Send(uint8_t type, uint8_t seq, std::span<const uint8_t> payload);

  int listen_fd_ = -1;
  int port_ = -1;
  int fd_ = -1;
  bool in_step_ = false;
  bool escape_pending_ = false;
  std::array<uint8_t, relay::WINDOW_LENGTH> window_{};
  std::array<uint8_t, relay::WINDOW_LENGTH> shadow_{};
  relay::Session session_;
  relay::FrameReader reader_;
};

}  // namespace qxfax::test
