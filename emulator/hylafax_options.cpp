/*
 * Declares the HylaFAX options on the command line, checks them, and turns them into the settings
 * of a session. AddHylafaxOptions binds the fields, CheckHylafaxOptions looks at them once they
 * are parsed, and HylafaxServerSettings splits the server's text again and reads the password
 * file. That last step does not look at the characters of the modem or the user name, so the check
 * has to come first.
 */
#include "emulator/hylafax_options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>

namespace qxfax::emulator {

namespace {

// Splits "HOST[:PORT]" into its parts. Returns whether text is one: a host
// of letters, digits, '.', '-' and '_', a port from 1 to 65535. A bracketed
// IPv6 address is not taken: the client connects over IPv4.
bool SplitServer(const std::string& text, std::string& host, uint16_t& port,
                 std::string& error) {
  // The last colon splits: "fax:4560" gives fax and 4560, "fax" keeps the default port, and
  // "a:b:80" leaves "a:b" as the host, which the loop below refuses for its colon.
  std::size_t colon = text.rfind(':');
  host = text.substr(0, colon);
  port = 4559;
  if (colon != std::string::npos) {
    std::string digits = text.substr(colon + 1);
    unsigned value = 0;
    auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit, so the end must be reached too:
    // "80x" is refused, as are an empty port, 0 and 65536.
    if (digits.empty() || problem != std::errc() || end != digits.data() + digits.size() ||
        value == 0 || value > 65535) {
      error = "--hylafax: the port of " + text + " is not 1 to 65535";
      return false;
    }
    port = static_cast<uint16_t>(value);
  }
  bool good = !host.empty() && host.size() <= 253;
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
      good = false;
    }
  }
  if (!good) error = "--hylafax: HOST[:PORT], a host name or address, not " + text;
  return good;
}

}  // namespace

// CLI11 keeps references to the fields and fills them when app parses, so options must outlive the
// parse.
void AddHylafaxOptions(CLI::App& app, HylafaxOptions& options) {
  app.add_option("--hylafax", options.server,
                 "HOST[:PORT] of a HylaFAX server (hfaxd, port 4559 by default): numbers that no "
                 "peer has are sent as jobs there, and its received faxes are offered as calls");
  app.add_option("--hylafax-user", options.user, "user name on the HylaFAX server (default: qxfax)");
  app.add_option("--hylafax-password-file", options.password_file,
                 "file whose first line is the HylaFAX password; only its owner may read it")
      ->check(CLI::ExistingFile);
  app.add_option("--hylafax-modem", options.modem,
                 "the server's modem to send on (default: the server's scheduler picks)");
  app.add_flag("--hylafax-send-only", options.send_only,
               "send through the HylaFAX server, and leave its received faxes to others");
}

bool CheckHylafaxOptions(const HylafaxOptions& options, std::string& error) {
  if (options.server.empty()) {
    // Without a server the other options would do nothing, so giving one of them is an error
    // rather than passed over in silence.
    const bool any = !options.user.empty() || !options.password_file.empty() ||
                     !options.modem.empty() || options.send_only;
    if (any) error = "--hylafax-user, --hylafax-password-file, --hylafax-modem and "
                     "--hylafax-send-only need --hylafax";
    return !any;
  }
  std::string host;
  uint16_t port = 0;
  if (!SplitServer(options.server, host, port, error)) return false;
  for (char c : options.modem) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      error = "--hylafax-modem: letters, digits and _ only, not " + options.modem;
      return false;
    }
  }
  for (char c : options.user) {
    // The cast keeps bytes from 0x80 up out of the first test, so a name in UTF-8 passes.
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) {
      error = "--hylafax-user: no blanks or control characters";
      return false;
    }
  }
  return true;
}

std::optional<hylafax::ServerSettings> HylafaxServerSettings(const HylafaxOptions& options,
                                                             std::string& error) {
  hylafax::ServerSettings settings;
  // An empty server fails here for its empty host, so this is to be called only when there is a
  // HylaFAX line.
  if (!SplitServer(options.server, settings.host, settings.port, error)) return std::nullopt;
  if (!options.user.empty()) settings.user = options.user;
  if (!options.password_file.empty()) {
    settings.password = hylafax::ReadPasswordFile(options.password_file, error);
    if (!settings.password) {
      error = "--hylafax-password-file: " + error;
      return std::nullopt;
    }
  }
  // The board's thread never waits on these; the line's does, and a stop
  // or an abandoned call waits at most one of them.
  settings.connect_ms = 5000;
  settings.reply_ms = 5000;
  return settings;
}

}  // namespace qxfax::emulator
