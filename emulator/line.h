// What the emulated board's calls connect to: the far end of a call it
// dials, the store for fonts, and the calls that come in.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/mailbox.h"
#include "board/results.h"

namespace qxfax::emulator {

using board::RESULT_NO_MEMORY;

// A station identifier as the board keeps it: 20 characters, no terminator.
using StationId = std::array<uint8_t, board::STATION_ID_LENGTH>;

// Returns text cut or padded with blanks to 20 characters.
StationId MakeStationId(std::string_view text);

// What the board knew of a call when it began, for the record kept with it.
struct CallInfo {
  std::string number;        // empty for a font
  std::string init_settings; // settings bytes as INIT found them
  std::string call_settings; // settings bytes as XMIT_INIT or LOAD_FONT found them
};

// The far end of an outgoing call, or the board's font store.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  // Each returns false when the far end has gone and the call is lost.
  virtual bool Header(std::span<const uint8_t> header) = 0;
  virtual bool Block(std::span<const uint8_t> block) = 0;
  // Asked as the board is about to ask the program for its next block:
  // true when the far end has room for it; nothing while it has none (a
  // far end that sends pages as they come holds the program while its
  // pages wait for the line), so the board asks again; false when the call
  // is lost (FailureResult says how).
  virtual std::optional<bool> Room() { return true; }
  // After the last block: true when the far end holds the whole document.
  virtual bool Finish() = 0;
  // The call ended before its end, with this result code.
  virtual void Abandon(uint8_t result, const std::string& why) = 0;
  // What the board leaves in bytes 11-30 after a good transmission.
  virtual StationId RemoteId() const = 0;
  // The result of a call that Finish or Block found lost: a fax call says
  // how T.30 ended; a hand-over of bytes fails in its closing phase.
  virtual uint8_t FailureResult() const { return board::RESULT_PHASE_D; }
  // A far end whose end takes long (a job on a fax server) begins it here,
  // after the last block, instead of in Finish, so that the board goes on
  // polling meanwhile. Returns whether it began; false: the board calls
  // Finish.
  virtual bool BeginFinish() { return false; }
  // After BeginFinish: nothing while the end is still to come, then what
  // Finish would have returned. Returns at once.
  virtual std::optional<bool> Finished() { return Finish(); }
};

// A call for the board's own program: one stretch per file it is to store.
struct IncomingCall {
  StationId caller{};
  std::string from;  // for the report: where the call came from
  std::vector<std::vector<uint8_t>> stretches;
  // A fax call that failed after these stretches (its pages) ends with
  // ERROR and this result once they are delivered; nothing: EOT.
  std::optional<uint8_t> failure;
};

class Line {
 public:
  virtual ~Line() = default;
  // Dials number. Returns the far end, or nullptr with failure set to the
  // result code the board reports (busy, no carrier).
  virtual std::unique_ptr<FarEnd> Dial(const CallInfo& info, uint8_t& failure) = 0;
  virtual std::unique_ptr<FarEnd> StoreFont(const CallInfo& info) = 0;
  // The first call waiting to be offered, taken off the line; nothing when
  // none waits.
  virtual std::optional<IncomingCall> TakeIncoming() = 0;
  // Puts a call its program did not take to the end back first in line.
  virtual void GiveBack(IncomingCall call) = 0;
  // The board is in a call of its own: peers that dial it find it busy.
  virtual void SetBusy(bool busy) = 0;
  // The board was reset (INIT): what it was loaded with is gone.
  virtual void Reset() {}
};

}  // namespace qxfax::emulator
