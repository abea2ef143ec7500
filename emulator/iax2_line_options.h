// The board's IAX2 line on the command line: the peer numbers are dialled
// at (--iax2-peer), where calls come in (--iax2-listen), who the board is
// there (--iax2-user, --iax2-caller-name, --iax2-caller-number) and the
// secret that proves it (--iax2-secret-file: from a private file, never on
// the command line, never logged).
#pragma once

#include <optional>
#include <string>

#include "iax2/line_settings.h"

namespace CLI {
class App;
}

namespace qxfax::emulator {

struct Iax2LineOptions {
  // Neither --iax2-peer nor --iax2-listen: the board has no IAX2 line.
  bool enabled = false;
  // Numbers no peer board has are dialled here; none: the outbox keeps them.
  std::optional<iax2::HostPort> peer;
  // Calls that come in on settings.listen_address:listen_port are answered
  // as faxes for the board's program.
  bool listen = false;
  iax2::LineSettings settings;
};

// The options as the command line gives them, before they are checked.
struct Iax2LineTexts {
  std::string peer;
  std::string listen;
  std::string secret_file;
};

// Adds the options to app, into options and texts.
void AddIax2LineOptions(CLI::App& app, Iax2LineOptions& options, Iax2LineTexts& texts);
// Turns texts into options, reading the secret file. Returns whether they
// are good; when not, error says why, under the option's name, and never
// holds the secret.
bool FinishIax2LineOptions(const Iax2LineTexts& texts, Iax2LineOptions& options,
                           std::string& error);

// Returns number as the IAX2 peer is to be dialled: the blanks, dashes,
// dots, slashes and brackets people write between digits left out; nothing
// when what is left is empty, longer than 40 or holds anything but 0-9
// A-Z a-z * # +, so that no byte of the program's reaches the far end's
// dial plan unchecked.
std::optional<std::string> Iax2Number(const std::string& number);

}  // namespace qxfax::emulator
