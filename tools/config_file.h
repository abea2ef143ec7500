// What qxfax-config makes of CONFIG.FAX: a record built from the user's
// choices, and the fields the programs read, shown by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/config_record.h"

namespace qxfax::tools {

struct RecordChoices {
  std::optional<std::string> station_id;  // at most 20 characters
  std::optional<bool> pulse;              // record byte 110
  bool no_dial_tone_wait = false;         // record byte 111
  std::vector<std::string> sets;          // "N=V", applied last, in order
};

// Builds the record: the default image with the choices over it. Returns
// nothing and sets error to one line when a choice is out of bounds.
std::optional<board::ConfigRecord> BuildRecord(const RecordChoices& choices, std::string& error);

// Returns the text of `qxfax-config show` for a file that begins with bytes
// and is length bytes long (bytes.size() when not given): every field a
// program reads, as faxcmd reads it (the file over its default image) and
// as demokit does (the file over zeros).
std::string ShowRecord(const std::vector<uint8_t>& bytes,
                       std::optional<std::uintmax_t> length = std::nullopt);

}  // namespace qxfax::tools
