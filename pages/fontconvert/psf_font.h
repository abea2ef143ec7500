// Linux console fonts (PSF, versions 1 and 2, gzipped or not) and the board
// font made from them: each code of page 437 takes the glyph the console
// font's Unicode table gives for that code's character.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/font.h"

namespace qxfax::tools {

struct PsfFont {
  std::string name;   // for messages: where it came from
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> glyphs;          // each glyph height rows of (width + 7) / 8 bytes
  std::map<char32_t, unsigned> unicode;  // character -> glyph; the first glyph wins

  std::span<const uint8_t> Glyph(unsigned index) const;
};

// Reads a PSF font from its bytes; name is for messages. Returns nothing,
// with why in error, when bytes are not a PSF font with a Unicode table.
std::optional<PsfFont> ParsePsf(std::span<const uint8_t> bytes, const std::string& name,
                                std::string& error);

// Reads the whole of a file, gunzipping it when it is gzipped. Returns
// nothing, with why in error, when it cannot be read.
std::optional<std::vector<uint8_t>> ReadMaybeGzipped(const std::string& path, std::string& error);

// Where each code's glyph came from, for the converter's summary.
struct CodeSource {
  uint8_t code;
  char32_t wanted;  // the character of page 437
  char32_t used;    // the character whose glyph it got; 0: the stand-in
  std::string font; // the font it came from
};

// Builds the 256 glyphs of page 437 from fonts of one size: for each code,
// its character from the first font that draws it unlike the other
// characters of page 437, else from the first font whose table has it at
// all (a console font may give one shape to several characters), else a
// look-alike character, else a stand-in box. Returns nothing, with why in
// error, when the fonts differ in size or cannot be a board font. sources
// gets the codes that took a look-alike or the stand-in.
std::optional<pages::Font> BoardFontFromPsf(const std::vector<PsfFont>& fonts,
                                            std::vector<CodeSource>& sources, std::string& error);

}  // namespace qxfax::tools
