// The line to the resident relay in DOS: DOSBox's emulated serial port,
// which DOSBox's nullmodem bridges to TCP ("tcp:HOST:PORT"), or a serial
// device on a null-modem cable (a path: 115200 bit/s, 8N1, no flow control).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qxfax::emulator {

class RelayPort {
 public:
  virtual ~RelayPort() = default;

  // Returns the port the setting names ("tcp:HOST:PORT", or a device's
  // path), or nullptr with error set when it names none.
  static std::unique_ptr<RelayPort> Make(const std::string& setting, std::string& error);

  // One attempt at a connection; returns whether it stands. DOSBox listens
  // from its start, so a refused connect is only retried later.
  virtual bool Connect(std::string& error) = 0;
  // Returns the descriptor to wait on while connected, or -1.
  virtual int Fd() const = 0;
  // Appends what came in to data. Returns false when the connection is
  // gone (closed, or failed), which leaves it closed.
  virtual bool Read(std::vector<uint8_t>& data) = 0;
  // Sends the bytes whole; returns false when the connection is gone.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
  virtual void Close() = 0;
  // What the report calls the port: "tcp:localhost:5100", "/dev/ttyS0".
  virtual const std::string& Name() const = 0;
};

// DOSBox's nullmodem, not in its transparent mode, uses 0xFF in the TCP
// stream as an escape: FF FF is a data byte FF, FF and any other byte says
// how the DOS side set its modem lines. Takes in the bytes that came, with
// pending carrying an FF split off at the end; appends the data bytes to
// data. Returns nothing else: the modem lines tell faxboard nothing the
// handshake does not.
void UnescapeNullModem(std::span<const uint8_t> in, bool& pending, std::vector<uint8_t>& data);
// Appends bytes to out with each FF doubled, as DOSBox reads them.
void EscapeNullModem(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);

}  // namespace qxfax::emulator
