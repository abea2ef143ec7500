// The readable records beside the outbox's documents, written so that a
// full disk or a failed write is told, never hidden: a record is either
// rewritten whole or the caller hears why not, and no half-made copy stays.
#pragma once

#include <string>

#include "platform/linux/file_io.h"

namespace qxfax::emulator {

using linux::WriteBytes;

// Returns the time now as the records write it: "2024-05-01 12:00:00.000 UTC".
std::string RecordTime();

// Replaces the record at path with text: written to "<path>.new" and
// renamed over it, so that a reader never sees half of it. When no new copy
// can be made (a full disk), the copy is unlinked and the record is
// rewritten in place instead, which needs no new space as long as it fits
// the blocks it has. Returns whether the record now holds text; when not,
// error says why, and no "<path>.new" is left.
bool ReplaceRecord(const std::string& path, const std::string& text, const WriteBytes& write,
                   std::string& error);

// Adds lines at the end of the record open as fd (O_APPEND), its other
// lines as they are, and makes its JSON twin anew (record_json.h). Returns whether all of them went; when not, error
// says why.
bool AppendToRecord(int fd, const std::string& lines, const WriteBytes& write,
                    std::string& error);

}  // namespace qxfax::emulator
