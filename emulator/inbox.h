// The inbox: where a board keeps the fax calls it answered, each its own
// folder of pages (call-NNNN/page-001.tif, ...) with a PNG preview of each
// (page-001.png), a readable record beside it (call-NNNN.txt: who called,
// the pages, the result, when, the modem) and the record's JSON twin
// (call-NNNN.json, record_json.h). Private as the outbox is: a folder 0700,
// files 0600.
#pragma once

#include <optional>
#include <string>

#include "emulator/line.h"

namespace qxfax::emulator {

class Inbox {
 public:
  // Creates the folder (mode 0700) when it is missing and checks that it is
  // this user's own and closed to others. Returns it, or nothing with error.
  static std::optional<Inbox> Prepare(std::string dir, std::string& error);
  const std::string& Dir() const { return dir_; }

  // Makes the next free "call-NNNN" folder, mode 0700. Returns its path,
  // or nothing with error.
  std::optional<std::string> NewCall(std::string& error) const;
  // Gives every file in a call's folder mode 0600 (the pages are written
  // with the process's umask). Returns whether all of them have it.
  static bool MakePrivate(const std::string& call_dir);
  // Writes the call's record "<call_dir>.txt" whole, and its twin
  // "<call_dir>.json". Each "page-NNN.tif" in the folder first gets its
  // preview "page-NNN.png", and the record a "previews:" line naming them
  // after its "page files:" line. Returns whether the record holds text
  // and the twin its facts; when not, error says why.
  bool WriteRecord(const std::string& call_dir, const std::string& text, std::string& error) const;

  // Keeps a call that came with the board (--incoming) as one that came on
  // a line: each stretch that is a TIFF as "page-NNN.tif" with its preview,
  // any other as the bytes that came, "part-NNN.bin", and the record.
  // Returns the call's folder, or nothing with error.
  std::optional<std::string> KeepIncoming(const IncomingCall& call, std::string& error) const;

 private:
  explicit Inbox(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
};

}  // namespace qxfax::emulator
