// One fax page as dots: 1728 across, a row of 216 bytes, the most
// significant bit the leftmost dot, 1 ink. That is how a TIFF page of
// min-is-white with fill order msb-to-lsb holds its rows, so the writers take
// the rows as they are.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pages/font.h"
#include "pages/geometry.h"

namespace qxfax::pages {

class PageImage {
 public:
  // The bytes past the last row let a glyph row be or-ed in as one 64-bit
  // word wherever it starts.
  static constexpr std::size_t SLACK_BYTES = 8;
  explicit PageImage(unsigned rows)
      : made_rows_(rows), rows_(rows), bits_(std::size_t{rows} * PAGE_BYTES + SLACK_BYTES) {}

  unsigned Rows() const { return rows_; }
  uint8_t* Row(unsigned row) { return bits_.data() + std::size_t{row} * PAGE_BYTES; }
  const uint8_t* Row(unsigned row) const { return bits_.data() + std::size_t{row} * PAGE_BYTES; }
  std::span<const uint8_t> Bytes() const {
    return std::span(bits_).first(std::size_t{rows_} * PAGE_BYTES);
  }
  // Returns whether the dot at (row, dot) is ink.
  bool Dot(unsigned row, unsigned dot) const { return (Row(row)[dot / 8] >> (7 - dot % 8)) & 1; }

  // Makes every dot white again, at the length the page was made with.
  void Clear();
  // Makes the page half as long: each two rows become one, with ink where
  // either had it, so that a thin stroke never vanishes.
  void HalveRows();

 private:
  unsigned made_rows_;
  unsigned rows_;
  std::vector<uint8_t> bits_;
};

// A font as it stands on the page: each dot grown to scale x scale, every
// code with a glyph, each glyph row ready to be or-ed in.
class ScaledFont {
 public:
  ScaledFont(const Font& font, unsigned scale);

  unsigned Dots() const { return dots_; }
  unsigned Rows() const { return rows_; }
  // Puts code's glyph on page with its top left dot at (row, dot).
  void Draw(PageImage& page, unsigned row, unsigned dot, uint8_t code) const;

 private:
  unsigned dots_;
  unsigned rows_;
  std::vector<uint32_t> glyph_rows_;  // Rows() a code; the leftmost dot is bit 31
};

}  // namespace qxfax::pages
