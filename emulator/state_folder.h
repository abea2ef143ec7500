// Where a board keeps what stays after the session: the outbox and the
// inbox live in $XDG_STATE_HOME/qxfax (else ~/.local/state/qxfax), not in
// the runtime folder beside the memory image and the sockets, which the
// system empties at logout.
#pragma once

#include <optional>
#include <string>

namespace qxfax::emulator {

// Returns the state folder's path: $XDG_STATE_HOME/qxfax when that is an
// absolute path (a relative one is no base directory, and is passed over),
// else $HOME/.local/state/qxfax, else the password entry's home; nothing,
// with error, when no home can be found.
std::optional<std::string> StateFolderPath(std::string& error);

// Makes the state folder, and its parents that are missing, mode 0700, and
// checks it as the outbox is checked (a real folder of this user's, closed
// to others). Returns its path, or nothing with error.
std::optional<std::string> PrepareStateFolder(std::string& error);

}  // namespace qxfax::emulator
