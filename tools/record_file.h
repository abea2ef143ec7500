// CONFIG.FAX on disk as qxfax-config reads and writes it. Only a regular file
// is read, and no more of it than the record holds, so that a directory, a
// device or an endless file is a message and not a crash or a full memory;
// only a regular file (or nothing) is ever replaced, so that a link, a
// device node or a folder given by mistake stays what it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/config_record.h"

namespace qxfax::tools {

struct RecordFile {
  std::vector<uint8_t> head;  // the file's first bytes, at most CONFIG_RECORD_LENGTH
  std::uintmax_t length = 0;  // the whole file's length
};

// Returns the beginning of the regular file at path and its length, or
// nothing with error set to one line.
std::optional<RecordFile> ReadRecordFile(const std::string& path, std::string& error);

// What WriteRecordFile does with a file already at its path.
enum class Existing { REFUSE, REPLACE };

// Writes record to path: a new file, or with Existing::REPLACE in place of a
// regular file, by way of a file of its own beside it linked or renamed into
// place, so that a failed write never leaves half a record and a file that
// appears meanwhile is not overwritten unasked. Returns whether it was
// written; error says why not.
bool WriteRecordFile(const std::string& path, const board::ConfigRecord& record,
                     Existing existing, std::string& error);

}  // namespace qxfax::tools
