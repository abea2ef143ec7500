// The outbox: where the board keeps what it is sent for numbers no peer
// has, and the fonts it is loaded with. Each document is stored as the exact
// bytes received, with a small readable record beside it.
#pragma once

#include <memory>
#include <string>

#include "emulator/board.h"
#include "emulator/line.h"

namespace qxfax::emulator {

class Outbox {
 public:
  explicit Outbox(std::string dir) : dir_(std::move(dir)) {}

  const std::string& Dir() const { return dir_; }
  // Creates the folder when it is missing; returns what is wrong, or "".
  std::string Prepare() const;

  // Opens the next free "<kind>-NNNN.bin" with its "<kind>-NNNN.txt".
  // kind is "fax" or "font"; remote is what the far end calls itself.
  // Returns nullptr after a report line when the files cannot be made.
  std::unique_ptr<FarEnd> Open(const std::string& kind, const CallInfo& info,
                               const StationId& remote, const Report& report) const;

 private:
  std::string dir_;
};

}  // namespace qxfax::emulator
