// The outbox: where the board keeps what it is sent for numbers no peer
// has, and the fonts it is loaded with. Each document is stored as the exact
// bytes received, with a small readable record beside it.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/board.h"
#include "emulator/line.h"
#include "emulator/record_file.h"

namespace qxfax::emulator {

// Returns a RESULT byte as the records write it: "0x8A Recieve Ok".
std::string ResultText(uint8_t result);

// What a document the board is sent is.
enum class StoredKind { FAX, FONT };

// Returns the kind as the outbox's names and records write it: "fax", "font".
std::string_view KindName(StoredKind kind);

// A document the outbox holds whole, for whoever does more with it.
struct StoredDocument {
  StoredKind kind = StoredKind::FAX;
  std::string stem;             // its files without ".bin" and ".txt"
  std::vector<uint8_t> header;  // a fax's header line, as the program placed it
  std::time_t started = 0;      // when the call began
};
using OnStored = std::function<void(const StoredDocument&)>;

// A document the outbox is being sent, with what a fax call adds to it.
class StoredFax : public FarEnd {
 public:
  // Returns its files' path without ".bin" and ".txt".
  virtual const std::string& Stem() const = 0;
  // Returns when the call began.
  virtual std::time_t Started() const = 0;
  // Lines about the fax call it went out on (call_log.h), written into the
  // record above its result from now on.
  virtual void SetCallLines(std::string lines) = 0;
};

class Outbox {
 public:
  // Creates the folder (mode 0700) when it is missing and checks it as the
  // peers' folder is checked: a real folder, not a symbolic link, this
  // user's own and closed to others, so that nobody else's folder receives
  // the user's faxes. write writes its files (empty: write(2)); the tests
  // fill the disk through it. Returns the outbox, or nothing with error set.
  static std::optional<Outbox> Prepare(std::string dir, std::string& error,
                                       WriteBytes write = {});

  // Called on the board's thread each time a document is stored whole,
  // after its record: it must return at once.
  void SetOnStored(OnStored on_stored) { on_stored_ = std::move(on_stored); }

  const std::string& Dir() const { return dir_; }

  // Opens the next free "<kind>-NNNN.bin" with its "<kind>-NNNN.txt". A
  // number is free only when no file of the outbox begins with
  // "<kind>-NNNN" or ".<kind>-NNNN" (a temporary page file) and a digit
  // does not follow: pages left behind by a fax whose bytes were removed
  // keep their number, so a new fax's pages never run into them.
  // "<kind>" is KindName(kind); remote is what the far end calls itself.
  // Both are mode 0600. Returns nullptr after a report line when the files
  // cannot be made.
  std::unique_ptr<StoredFax> Open(StoredKind kind, const CallInfo& info, const StationId& remote,
                                  const Report& report) const;

 private:
  Outbox(std::string dir, WriteBytes write) : dir_(std::move(dir)), write_(std::move(write)) {}

  std::string dir_;
  WriteBytes write_;
  OnStored on_stored_;
};

}  // namespace qxfax::emulator
