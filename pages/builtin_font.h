// The font faxboard and faxrender set pages in when no downloaded font says
// otherwise: 256 glyphs of 16 x 32 dots for the codes of page 437, made at
// build time from a console font (see README.md for where from, and its
// licence).
#pragma once

#include <cstdint>
#include <span>

#include "pages/font.h"

namespace qxfax::pages {

// Returns the built-in font, read once from the bytes below.
const Font& BuiltinFont();

// Returns the built-in font in the board's format, as the build wrote it.
// Not in the tree: its definition is builtin_font_bytes.cpp, which the build
// writes into its pages/ folder with qxfax_fontconvert (pages/fontconvert/)
// from the console fonts (pages/CMakeLists.txt).
std::span<const uint8_t> BuiltinFontBytes();

}  // namespace qxfax::pages
