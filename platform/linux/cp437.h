// Code page 437 as Unicode: every one of the 256 codes has a glyph, the
// control codes 0-31 and 127 included, since the PC screen shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qxfax::linux {

// Returns the Unicode code point that shows code's glyph.
char32_t Cp437Glyph(uint8_t code);

// Writes the glyph of code as UTF-8 into out (room for 4 bytes); returns
// the number of bytes. Safe in a signal handler.
int Cp437Utf8(uint8_t code, char* out);

// Returns the code whose glyph is the character c, or nothing when page 437
// has none. A blank is 32, not 0, which shows the same.
std::optional<uint8_t> Cp437Code(char32_t c);

// Turns UTF-8 text into codes of page 437. Returns nothing, with the
// offending character's position in bad_at, when the text is not UTF-8
// (as DecodeUtf8 judges it) or holds a character page 437 has no glyph for.
std::optional<std::string> Cp437FromUtf8(std::string_view text, std::size_t& bad_at);

}  // namespace qxfax::linux
