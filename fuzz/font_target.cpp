// The board font parser, on bytes a program downloads with LOAD_FONT.
// Assumes nothing of the bytes. Never: a crash, a font taken that does not
// re-serialise to exactly the bytes it came from, a glyph dot read outside
// the rows, or a font filled out to 256 codes that loses a glyph it had.
#include <cstring>
#include <span>
#include <string>

#include "fuzz/check.h"
#include "pages/font.h"

using namespace qxfax::pages;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::span<const uint8_t> bytes(data, size);
  std::string error;
  auto font = ParseFont(bytes, error);
  if (!font) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(font->width >= 1 && font->width <= FONT_MAX_WIDTH);
  FUZZ_CHECK(font->height >= 1 && font->height <= FONT_MAX_HEIGHT);
  FUZZ_CHECK(font->count >= 1 && font->count <= FONT_MAX_GLYPHS);
  FUZZ_CHECK(FontFileLength(font->width, font->height, font->count) == size);

  // A board that stores the font and hands it on must hand on what it got.
  auto again = FontBytes(*font);
  FUZZ_CHECK(again.size() == size && std::memcmp(again.data(), data, size) == 0);

  // Every dot of every code, the missing ones and one past each edge too.
  Font all = WithAllCodes(*font);
  FUZZ_CHECK(all.count == FONT_MAX_GLYPHS);
  for (unsigned code = 0; code < FONT_MAX_GLYPHS; ++code) {
    for (unsigned row = 0; row <= font->height; ++row) {
      for (unsigned column = 0; column <= font->width; ++column) {
        bool dot = font->Dot(static_cast<uint8_t>(code), row, column);
        if (code < font->count) {
          FUZZ_CHECK(all.Dot(static_cast<uint8_t>(code), row, column) == dot);
        } else {
          FUZZ_CHECK(!dot);
        }
        if (row == font->height || column == font->width) FUZZ_CHECK(!dot);
      }
    }
  }
  return 0;
}
