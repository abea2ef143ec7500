#include "pages/page_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qxfax::pages {

static_assert(std::endian::native == std::endian::little, "a row's bytes are or-ed as a little-endian word");

void PageImage::Clear() {
  rows_ = made_rows_;
  std::fill(bits_.begin(), bits_.end(), 0);
}

void PageImage::HalveRows() {
  unsigned half = rows_ / 2;
  // Row n takes rows 2n and 2n + 1, both at or behind it: going forward
  // reads every pair before it is written over.
  for (unsigned n = 0; n < half; ++n) {
    const uint8_t* even = Row(2 * n);
    const uint8_t* odd = Row(2 * n + 1);
    uint8_t* out = Row(n);
    for (unsigned i = 0; i < PAGE_BYTES; ++i) out[i] = even[i] | odd[i];
  }
  rows_ = half;
}

ScaledFont::ScaledFont(const Font& font, unsigned scale)
    : dots_(font.width * scale), rows_(font.height * scale) {
  Font all = WithAllCodes(font);
  glyph_rows_.assign(std::size_t{FONT_MAX_GLYPHS} * rows_, 0);
  for (unsigned code = 0; code < FONT_MAX_GLYPHS; ++code) {
    for (unsigned row = 0; row < font.height; ++row) {
      uint32_t bits = 0;
      for (unsigned column = 0; column < font.width; ++column) {
        if (!all.Dot(static_cast<uint8_t>(code), row, column)) continue;
        // The page's geometry never scales a glyph past 21 dots; a wider
        // one is cut at the 32 dots a row of it holds, never shifted past them.
        for (unsigned s = 0; s < scale && column * scale + s < 32; ++s) {
          bits |= 0x80000000u >> (column * scale + s);
        }
      }
      for (unsigned s = 0; s < scale; ++s) glyph_rows_[code * rows_ + row * scale + s] = bits;
    }
  }
}

void ScaledFont::Draw(PageImage& page, unsigned row, unsigned dot, uint8_t code) const {
  const uint32_t* glyph = glyph_rows_.data() + std::size_t{code} * rows_;
  unsigned shift = dot % 8;
  unsigned first = dot / 8;
  unsigned last_row = std::min(row + rows_, page.Rows());
  // A glyph is at most 21 dots wide, so with its shift it touches 4 bytes:
  // one 64-bit word from its first byte holds it, and the bytes past them
  // take nothing but 0s. A glyph that would run past the row's end is cut
  // there.
  uint64_t keep = ~uint64_t{0};
  if (first + 4 > PAGE_BYTES) keep <<= 8 * (first + 8 - PAGE_BYTES);
  for (unsigned r = row; r < last_row; ++r) {
    uint32_t bits = glyph[r - row];
    if (bits == 0) continue;
    uint64_t placed = (uint64_t{bits} << (32 - shift)) & keep;  // the first byte the top one
    uint8_t* out = page.Row(r) + first;
    uint64_t word;
    std::memcpy(&word, out, 8);
    word |= __builtin_bswap64(placed);
    std::memcpy(out, &word, 8);
  }
}

}  // namespace qxfax::pages
