/*
 * Reads, writes and looks up board fonts. ParseFont checks the header field by field and then the
 * exact length, so that the rows of a Font it returns match its width, height and count. Dot and
 * DrawStandIn index rows on that footing, without checking its size. FontBytes lays the same
 * fields out again, and WithAllCodes fills up a copy by way of DrawStandIn.
 */
#include "pages/font.h"

#include <algorithm>
#include <cstring>

namespace qxfax::pages {

namespace {

// Low byte first. It reads at and at + 1 unchecked, so ParseFont makes sure of a whole header
// before calling it.
uint16_t Word(std::span<const uint8_t> bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Header fields, by offset.
constexpr std::size_t VERSION_AT = 6;
constexpr std::size_t WIDTH_AT = 8;
constexpr std::size_t HEIGHT_AT = 9;
constexpr std::size_t COUNT_AT = 10;
constexpr std::size_t RESERVED_AT = 12;

}  // namespace

bool Font::Dot(uint8_t code, unsigned row, unsigned column) const {
  if (!HasGlyph(code) || row >= height || column >= width) return false;
  // Glyphs lie end to end, so code * height + row counts the rows before this one. In a 10 x 16
  // font, code 2, row 3, column 9 is byte (2 * 16 + 3) * 2 + 1 = 71, bit 6.
  uint8_t byte = rows[(static_cast<std::size_t>(code) * height + row) * RowBytes() + column / 8];
  return (byte >> (7 - column % 8)) & 1;
}

std::size_t FontFileLength(unsigned width, unsigned height, unsigned count) {
  // A row rounds up to whole bytes: 256 glyphs of 16 x 32 give 16 + 256 * 32 * 2 = 16400.
  return FONT_HEADER_LENGTH + std::size_t{count} * height * ((width + 7) / 8);
}

std::optional<Font> ParseFont(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() < FONT_HEADER_LENGTH ||
      std::memcmp(bytes.data(), FONT_MAGIC, FONT_MAGIC_LENGTH) != 0) {
    error = "it does not begin with \"QXFONT\"";
    return std::nullopt;
  }
  if (Word(bytes, VERSION_AT) != FONT_VERSION) {
    error = "it is of version " + std::to_string(Word(bytes, VERSION_AT)) + ", not 1";
    return std::nullopt;
  }
  // Refused rather than passed over: a font that uses them is of a format
  // to come, which this board cannot know how to read.
  if (std::any_of(bytes.begin() + RESERVED_AT, bytes.begin() + FONT_HEADER_LENGTH,
                  [](uint8_t byte) { return byte != 0; })) {
    error = "its reserved bytes 12-15 are not 0";
    return std::nullopt;
  }
  Font font;
  font.width = bytes[WIDTH_AT];
  font.height = bytes[HEIGHT_AT];
  font.count = Word(bytes, COUNT_AT);
  if (font.width < 1 || font.width > FONT_MAX_WIDTH || font.height < 1 ||
      font.height > FONT_MAX_HEIGHT) {
    error = "its glyphs of " + std::to_string(font.width) + " x " + std::to_string(font.height) +
            " dots are outside 1-21 x 1-64";
    return std::nullopt;
  }
  if (font.count < 1 || font.count > FONT_MAX_GLYPHS) {
    error = "its glyph count " + std::to_string(font.count) + " is outside 1-256";
    return std::nullopt;
  }
  std::size_t length = FontFileLength(font.width, font.height, font.count);
  if (bytes.size() != length) {
    error = "it is " + std::to_string(bytes.size()) + " bytes long, not the " +
            std::to_string(length) + " its header gives";
    return std::nullopt;
  }
  font.rows.assign(bytes.begin() + FONT_HEADER_LENGTH, bytes.end());
  return font;
}

std::vector<uint8_t> FontBytes(const Font& font) {
  std::vector<uint8_t> bytes(FONT_HEADER_LENGTH + font.rows.size(), 0);
  std::memcpy(bytes.data(), FONT_MAGIC, FONT_MAGIC_LENGTH);
  bytes[VERSION_AT] = FONT_VERSION & 0xFF;
  bytes[VERSION_AT + 1] = FONT_VERSION >> 8;
  bytes[WIDTH_AT] = static_cast<uint8_t>(font.width);
  bytes[HEIGHT_AT] = static_cast<uint8_t>(font.height);
  bytes[COUNT_AT] = static_cast<uint8_t>(font.count & 0xFF);
  bytes[COUNT_AT + 1] = static_cast<uint8_t>(font.count >> 8);
  std::copy(font.rows.begin(), font.rows.end(), bytes.begin() + FONT_HEADER_LENGTH);
  return bytes;
}

void DrawStandIn(Font& font, uint8_t code) {
  // For a 16 x 32 cell the box spans columns 2 to 13 and rows 8 to 27. The dots are ORed in, so
  // the glyph's rows must already exist, and ink in them stays.
  unsigned left = font.width / 8, right = font.width - 1 - font.width / 8;
  unsigned top = font.height / 4, bottom = font.height - 1 - font.height / 8;
  for (unsigned row = top; row <= bottom; ++row) {
    for (unsigned column = left; column <= right; ++column) {
      bool edge = row == top || row == bottom || column == left || column == right;
      if (!edge) continue;
      auto at = (std::size_t{code} * font.height + row) * font.RowBytes() + column / 8;
      font.rows[at] |= static_cast<uint8_t>(0x80 >> (column % 8));
    }
  }
}

Font WithAllCodes(const Font& font) {
  Font all = font;
  all.count = FONT_MAX_GLYPHS;
  // A glyph's place depends on its code, not on the count, so growing the rows at the end leaves
  // the existing glyphs where they were and adds blank ones.
  all.rows.resize(std::size_t{all.count} * all.height * all.RowBytes(), 0);
  // The counter is wider than the code: a uint8_t would wrap before reaching 256.
  for (unsigned code = font.count; code < all.count; ++code) {
    DrawStandIn(all, static_cast<uint8_t>(code));
  }
  return all;
}

}  // namespace qxfax::pages
