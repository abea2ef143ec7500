// The settings bytes the programs write for the board, as one readable line
// for the record kept with each stored fax.
#pragma once

#include <string>

#include "emulator/window.h"

namespace qxfax::emulator {

// Returns "6=0f 7=00 8=00 9=00 10=00 12=00 72=0000 74=00 80=03 83=00": the
// bytes as the window holds them now, in hexadecimal.
std::string SettingsLine(const Window& window);

}  // namespace qxfax::emulator
