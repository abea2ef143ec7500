// What an IAX2 line needs to know: where calls go, where calls come in,
// who we are there. The secret is kept out of every log line and comes
// from a file of the owner's, never from a built-in value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qxfax::iax2 {

// The port IAX2 uses when none is given.
constexpr uint16_t DEFAULT_PORT = 4569;

struct HostPort {
  std::string host;
  uint16_t port = DEFAULT_PORT;
};

struct LineSettings {
  // The peer calls are placed with, "host" or "host:port"; a number that
  // is not one of the board's own is dialled there.
  std::string peer;
  // Where calls come in: the address and port we listen on.
  std::string listen_address = "127.0.0.1";
  uint16_t listen_port = DEFAULT_PORT;
  // Sent in NEW; the peer may ask us to prove it with the secret.
  std::string username;
  // Answers the peer's MD5 challenge; when require_auth is set, callers
  // must answer ours with it too. Never logged.
  std::string secret;
  // Callers must answer an MD5 challenge before their call is taken, so
  // that not anyone who reaches the port can make the board answer.
  bool require_auth = false;
  std::string caller_name;
  std::string caller_number;
  // Full frames not acknowledged go again after retransmit_ms, doubling up
  // to 2 s each time; after max_retransmits the call is given up.
  uint32_t retransmit_ms = 200;
  unsigned max_retransmits = 8;
};

// Returns "host[:port]" split, or nothing with error when the port is not
// a number from 1 to 65535 or the host is empty.
std::optional<HostPort> ParseHostPort(const std::string& text, std::string& error);
// Reads the secret from the first line of path, which must be a regular
// file of ours that neither group nor others can read (it guards the
// line); returns false with error (which never holds the secret) if not.
bool LoadSecret(const std::string& path, std::string& secret, std::string& error);
// Whether settings can run a line; error says what is wrong.
bool CheckLineSettings(const LineSettings& settings, std::string& error);

}  // namespace qxfax::iax2
