// The board's font format: what a program downloads with LOAD_FONT so that
// the board sets its faxes in that face. A 16-byte header, then the glyphs
// one after the other, each its rows top to bottom:
//
//   bytes 0-5    "QXFONT"
//   bytes 6-7    version, 16-bit little-endian: 1
//   byte  8      glyph width in dots, 1 to 21 (80 columns must fit 1728 dots)
//   byte  9      glyph height in dots, 1 to 64
//   bytes 10-11  glyph count, 16-bit little-endian, 1 to 256: codes 0 to count-1
//   bytes 12-15  reserved, 0
//   then         count x height rows of (width + 7) / 8 bytes; the most
//                significant bit is the leftmost dot, 1 is ink
//
// The file is exactly that long: a board takes nothing it cannot account for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxfax::pages {

constexpr char FONT_MAGIC[] = "QXFONT";
constexpr std::size_t FONT_MAGIC_LENGTH = 6;
constexpr std::size_t FONT_HEADER_LENGTH = 16;
constexpr uint16_t FONT_VERSION = 1;
constexpr unsigned FONT_MAX_WIDTH = 21;   // 80 x 21 = 1680 of the page's 1728 dots
constexpr unsigned FONT_MAX_HEIGHT = 64;
constexpr unsigned FONT_MAX_GLYPHS = 256;

struct Font {
  unsigned width = 0;   // dots
  unsigned height = 0;  // rows
  unsigned count = 0;   // glyphs, for codes 0 to count - 1
  std::vector<uint8_t> rows;  // count x height rows of RowBytes() each

  unsigned RowBytes() const { return (width + 7) / 8; }
  bool HasGlyph(uint8_t code) const { return code < count; }
  // Returns whether the dot at (row, column) of code's glyph is ink; false
  // for a code the font has no glyph for.
  bool Dot(uint8_t code, unsigned row, unsigned column) const;
};

// Returns the length a font of these sizes has in the board's format.
std::size_t FontFileLength(unsigned width, unsigned height, unsigned count);

// Reads a font in the board's format. Returns nothing, with why in error,
// when bytes are not one.
std::optional<Font> ParseFont(std::span<const uint8_t> bytes, std::string& error);

// Returns font in the board's format; the inverse of ParseFont.
std::vector<uint8_t> FontBytes(const Font& font);

// Draws the stand-in for a code without a glyph into code's glyph of font:
// a box inside the cell, so that a missing glyph shows as missing.
void DrawStandIn(Font& font, uint8_t code);

// Returns font with a glyph for every one of the 256 codes: the codes it
// has none for get the stand-in.
Font WithAllCodes(const Font& font);

}  // namespace qxfax::pages
