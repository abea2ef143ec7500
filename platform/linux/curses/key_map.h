// Keys from curses as the BIOS gives them: scan code high, character low.
#pragma once

#include <cstdint>

namespace qxfax::linux {

// Returns the BIOS key for a value of getch (a character or a KEY_ code),
// or 0 for one that has no PC key.
uint16_t BiosKeyOf(int curses_key);

}  // namespace qxfax::linux
