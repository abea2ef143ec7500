// Ports and a tty for one interop test's line: a pair of UDP ports (the
// iaxmodem's and the end it calls) and the modem's pty, picked so that two
// runs at once (two build folders) and a killed run's leftover iaxmodems,
// efax or faxgetty never meet. The search starts at a pair the process's
// PID picks, so tests running side by side start apart; a pair is passed
// over while a socket is bound to either port, its tty is there or locked
// by a living process, or another test holds its claim.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qxfax::test {

// The ports the interop tests take their lines from: below Linux's
// ephemeral ports (so no socket the kernel numbers lands on one) and clear
// of IAX2's own 4569 and of tools/hylafax-local's instances.
constexpr uint16_t LINE_PORTS_FIRST = 20000;
constexpr uint16_t LINE_PORTS_LAST = 29999;

// A claimed pair. The claim is a lock on a file of the pair's that no
// child inherits: it goes when the claim does, or when the process dies,
// so a killed run leaves only what it started, which the probes see.
class LineClaim {
 public:
  LineClaim() = default;
  LineClaim(uint16_t modem_port, uint16_t our_port, std::string tty, int lock);
  ~LineClaim() { Release(); }
  LineClaim(LineClaim&& other) noexcept;
  LineClaim& operator=(LineClaim&& other) noexcept;
  LineClaim(const LineClaim&) = delete;
  LineClaim& operator=(const LineClaim&) = delete;

  // Gives the pair back to other tests.
  void Release();

  uint16_t modem_port() const { return modem_port_; }
  uint16_t our_port() const { return our_port_; }
  // The tty's path, as tty_of named it.
  const std::string& tty() const { return tty_; }

 private:
  uint16_t modem_port_ = 0;
  uint16_t our_port_ = 0;
  std::string tty_;
  int lock_ = -1;
};

// Returns what holds the line of these two ports and tty ("UDP port 20004
// is bound", "/dev/ttyX is there", ...), or "" when nothing does.
std::string LineHolder(uint16_t modem_port, uint16_t our_port, const std::string& tty);

// Claims the first free pair of ports in [first, last] (the modem's even
// from first, ours the one after), starting at one the PID picks, whose tty
// is tty_of(the modem's port). Returns it, or nothing with error saying
// what held the pairs when every one is taken.
std::optional<LineClaim> ClaimLine(uint16_t first, uint16_t last,
                                   const std::function<std::string(uint16_t)>& tty_of,
                                   std::string& error);

// The usual claim: a pair from LINE_PORTS_FIRST..LINE_PORTS_LAST, the pty
// folder/tty<name> with the modem's name "QX" and its port (efax and
// faxgetty lock a tty by its last name, so that name is the run's own
// too). Returns it, or nothing with error.
std::optional<LineClaim> ClaimModemLine(const std::string& folder, std::string& error);
// The modem's name for a pair from ClaimModemLine, for StartIaxModem.
std::string ModemName(uint16_t modem_port);
std::string ModemName(const LineClaim& line);

}  // namespace qxfax::test
