// The outbox: where the board keeps what it is sent for numbers no peer
// has, and the fonts it is loaded with. Each document is stored as the exact
// bytes received, with a small readable record beside it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "emulator/board.h"
#include "emulator/line.h"

namespace qxfax::emulator {

class Outbox {
 public:
  // Creates the folder (mode 0700) when it is missing and checks it as the
  // peers' folder is checked: a real folder, not a symbolic link, this
  // user's own and closed to others, so that nobody else's folder receives
  // the user's faxes. Returns the outbox, or nothing with error set.
  static std::optional<Outbox> Prepare(std::string dir, std::string& error);

  const std::string& Dir() const { return dir_; }

  // Opens the next free "<kind>-NNNN.bin" with its "<kind>-NNNN.txt".
  // kind is "fax" or "font"; remote is what the far end calls itself.
  // Both are mode 0600. Returns nullptr after a report line when the files
  // cannot be made.
  std::unique_ptr<FarEnd> Open(const std::string& kind, const CallInfo& info,
                               const StationId& remote, const Report& report) const;

 private:
  explicit Outbox(std::string dir) : dir_(std::move(dir)) {}

  std::string dir_;
};

}  // namespace qxfax::emulator
