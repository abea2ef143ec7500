// --hylafax, --hylafax-user, --hylafax-password-file, --hylafax-modem and
// --hylafax-send-only: the fax server the board hands its calls to, and
// whose received faxes it offers its program.
#pragma once

#include <optional>
#include <string>

#include "hylafax/client.h"

namespace CLI {
class App;
}

namespace qxfax::emulator {

struct HylafaxOptions {
  std::string server;         // HOST[:PORT]; empty: no HylaFAX line
  std::string user;           // empty: the client's default
  std::string password_file;  // empty: no password
  std::string modem;          // empty: the server's scheduler picks
  bool send_only = false;     // leave the server's received faxes alone
};

// Adds the options to app, into options.
void AddHylafaxOptions(CLI::App& app, HylafaxOptions& options);
// Returns whether the options are good (a server given as HOST[:PORT], a
// modem's name of letters, digits and '_'); when not, error says why,
// under the option's name.
bool CheckHylafaxOptions(const HylafaxOptions& options, std::string& error);

// Returns the settings for a session with the server the options name,
// the password read from its file, or nothing with error. The password is
// never part of error.
std::optional<hylafax::ServerSettings> HylafaxServerSettings(const HylafaxOptions& options,
                                                             std::string& error);

}  // namespace qxfax::emulator
