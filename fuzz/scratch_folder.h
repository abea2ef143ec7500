// A folder of the target's own under the system's temporary folder, made
// once a process and taken away at its exit, for the targets whose routine
// reads and writes real files.
#pragma once

#include <string>

namespace qxfax::fuzz {

// Returns the folder's path; the process stops when none can be made.
const std::string& ScratchFolder();

// Removes every file in the scratch folder, so that each input starts on
// an empty one.
void EmptyScratchFolder();

}  // namespace qxfax::fuzz
