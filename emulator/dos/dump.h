// What the board received, written to files in the current directory when
// it is removed: FAXn.BIN and FONTn.BIN with each document's exact bytes,
// SCREENn.BIN with each screen seen at a scripted key (4000 bytes:
// character and attribute per cell, row by row), and BOARD.TXT, a record a
// reader can take in.
#pragma once

#include "emulator/dos/resident.h"
#include "platform/console.h"
#include "platform/files.h"

namespace qxfax::boardtsr {

// Returns the number of files that could not be written, 0 when all were.
int WriteReceived(const Resident& copy, platform::Files& files, platform::Console& console);

}  // namespace qxfax::boardtsr
