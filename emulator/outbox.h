// The outbox: where the board keeps what it is sent for numbers no peer
// has, and the fonts it is loaded with. Each document is stored as the exact
// bytes received, with a small readable record beside it.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/board.h"
#include "emulator/line.h"

namespace qxfax::emulator {

// A document the outbox holds whole, for whoever does more with it.
struct StoredDocument {
  std::string kind;             // "fax" or "font"
  std::string stem;             // its files without ".bin" and ".txt"
  std::vector<uint8_t> header;  // a fax's header line, as the program placed it
  std::time_t started = 0;      // when the call began
};
using OnStored = std::function<void(const StoredDocument&)>;

class Outbox {
 public:
  explicit Outbox(std::string dir) : dir_(std::move(dir)) {}

  // Called on the board's thread each time a document is stored whole,
  // after its record: it must return at once.
  void SetOnStored(OnStored on_stored) { on_stored_ = std::move(on_stored); }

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
  OnStored on_stored_;
};

}  // namespace qxfax::emulator
