// Code page 437 as Unicode: every one of the 256 codes has a glyph, the
// control codes 0-31 and 127 included, since the PC screen shows them.
#pragma once

#include <cstdint>

namespace qxfax::host {

// Returns the Unicode code point that shows code's glyph.
char32_t Cp437Glyph(uint8_t code);

// Writes the glyph of code as UTF-8 into out (room for 4 bytes); returns
// the number of bytes. Safe in a signal handler.
int Cp437Utf8(uint8_t code, char* out);

}  // namespace qxfax::host
