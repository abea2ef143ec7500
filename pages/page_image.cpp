#include "pages/page_image.h"

#include <algorithm>

namespace qxfax::pages {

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
        for (unsigned s = 0; s < scale; ++s) bits |= 0x80000000u >> (column * scale + s);
      }
      for (unsigned s = 0; s < scale; ++s) glyph_rows_[code * rows_ + row * scale + s] = bits;
    }
  }
}

void ScaledFont::Draw(PageImage& page, unsigned row, unsigned dot, uint8_t code) const {
  const uint32_t* glyph = glyph_rows_.data() + std::size_t{code} * rows_;
  unsigned shift = dot % 8;
  unsigned first = dot / 8;
  // A glyph is at most 21 dots wide, so with its shift it touches 4 bytes.
  unsigned bytes = std::min((shift + dots_ + 7) / 8, PAGE_BYTES - first);
  unsigned last_row = std::min(row + rows_, page.Rows());
  for (unsigned r = row; r < last_row; ++r) {
    uint32_t bits = glyph[r - row];
    if (bits == 0) continue;
    uint64_t placed = uint64_t{bits} << (32 - shift);
    uint8_t* out = page.Row(r) + first;
    for (unsigned i = 0; i < bytes; ++i) out[i] |= static_cast<uint8_t>(placed >> (56 - 8 * i));
  }
}

}  // namespace qxfax::pages
