// The machine-readable twin of every record: beside "fax-0001.txt" or
// "call-0001.txt" a "fax-0001.json" or "call-0001.json" with the same facts,
// for scripts and for the listing. The ".txt" stays the record people read
// and the one the board appends to; its twin is made from its whole text
// each time it changes, so the two never tell different stories. The fields
// are in emulator/README.md.
#pragma once

#include <string>
#include <string_view>

#include "emulator/record_file.h"

namespace qxfax::emulator {

// The version of the twin's fields, its "record" field: a reader that knows
// an older one can tell.
constexpr int RECORD_JSON_VERSION = 1;

// Returns the JSON twin of a record's text, pretty-printed and ending in a
// newline. Each "key: value" line is a fact; where a key comes more than
// once (the "pages:" lines) the last one holds, as for people reading it.
std::string RecordJson(std::string_view text);

// Returns the twin's path for a record's: "x/fax-0001.txt" gives
// "x/fax-0001.json".
std::string JsonPathFor(const std::string& record_path);

// Reads the record at record_path and writes its twin whole (a temporary
// file renamed over it), through write (empty: write(2)). Returns whether
// the twin now holds the record's facts; when not, error says why.
bool WriteRecordJson(const std::string& record_path, const WriteBytes& write, std::string& error);
// The same for the record open as fd, found by the name the system holds
// for it; one renamed or removed since it was opened gets no twin.
bool WriteRecordJsonOf(int fd, const WriteBytes& write, std::string& error);

}  // namespace qxfax::emulator
