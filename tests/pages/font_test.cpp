// The board's font format, read and written, the stand-in for codes a
// font lacks, and the built-in font the build made from a console font.
#include "pages/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pages/builtin_font.h"

namespace qxfax::test {
namespace {

using pages::Font;

// A font of width x height with count glyphs, each a pattern of its code.
std::vector<uint8_t> FontFile(unsigned width, unsigned height, unsigned count) {
  Font font;
  font.width = width;
  font.height = height;
  font.count = count;
  font.rows.resize(std::size_t{count} * height * font.RowBytes());
  for (std::size_t i = 0; i < font.rows.size(); ++i) font.rows[i] = static_cast<uint8_t>(i * 37);
  return pages::FontBytes(font);
}

TEST(BoardFont, WhatIsNoBoardFontIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  auto with = [](std::vector<uint8_t> bytes, std::size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  std::vector<uint8_t> good = FontFile(8, 16, 256);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const Case kCases[] = {
      {"empty", {}, "QXFONT"},
      {"another magic", with(good, 0, 'X'), "QXFONT"},
      {"version 2", with(good, 6, 2), "version 2"},
      {"width 0", with(good, 8, 0), "outside 1-21"},
      {"width 22", with(good, 8, 22), "outside 1-21"},
      {"height 65", with(good, 9, 65), "outside 1-21 x 1-64"},
      {"no glyphs", with(with(good, 10, 0), 11, 0), "glyph count 0"},
      {"257 glyphs", with(with(good, 10, 1), 11, 1), "glyph count 257"},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), "not the 4112"},
      {"one byte too many", longer, "not the 4112"},
      {"reserved byte 12 set", with(good, 12, 1), "reserved bytes 12-15 are not 0"},
      {"reserved byte 15 set", with(good, 15, 0x80), "reserved bytes 12-15 are not 0"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(pages::ParseFont(c.bytes, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

TEST(BoardFont, ReadsWhatItWritesAtEverySize) {
  for (auto [width, height, count] : {std::tuple{8u, 16u, 256u}, {1u, 1u, 1u}, {21u, 64u, 256u},
                                      {12u, 20u, 128u}}) {
    std::vector<uint8_t> bytes = FontFile(width, height, count);
    EXPECT_EQ(bytes.size(), pages::FontFileLength(width, height, count));
    std::string error;
    auto font = pages::ParseFont(bytes, error);
    ASSERT_TRUE(font) << width << "x" << height << ": " << error;
    EXPECT_EQ(font->width, width);
    EXPECT_EQ(font->height, height);
    EXPECT_EQ(font->count, count);
    EXPECT_EQ(pages::FontBytes(*font), bytes);
  }
}

TEST(BoardFont, DotsAreReadMostSignificantBitFirst) {
  std::vector<uint8_t> bytes = FontFile(12, 2, 2);
  // Glyph 1, row 1: 0b1000'0000, 0b0001'0000 -> dots 0 and 11.
  std::size_t at = pages::FONT_HEADER_LENGTH + (1 * 2 + 1) * 2;
  bytes[at] = 0x80;
  bytes[at + 1] = 0x10;
  std::string error;
  auto font = pages::ParseFont(bytes, error);
  ASSERT_TRUE(font);
  for (unsigned column = 0; column < 12; ++column) {
    EXPECT_EQ(font->Dot(1, 1, column), column == 0 || column == 11) << column;
  }
  EXPECT_FALSE(font->Dot(2, 0, 0));  // no glyph for code 2
}

TEST(BoardFont, CodesAFontLacksGetTheStandInBox) {
  std::string error;
  Font font = *pages::ParseFont(FontFile(8, 16, 66), error);  // up to and with A
  Font all = pages::WithAllCodes(font);
  ASSERT_EQ(all.count, 256u);
  for (unsigned row = 0; row < 16; ++row) {
    for (unsigned column = 0; column < 8; ++column) {
      EXPECT_EQ(all.Dot('A', row, column), font.Dot('A', row, column));
    }
  }
  // The box: its corners are ink, its middle is not.
  EXPECT_TRUE(all.Dot('B', 4, 1));
  EXPECT_TRUE(all.Dot('B', 13, 6));
  EXPECT_FALSE(all.Dot('B', 8, 4));
  for (unsigned code = 66; code < 256; ++code) {
    bool same = true;
    for (unsigned row = 0; row < 16; ++row) {
      for (unsigned column = 0; column < 8; ++column) {
        same = same && all.Dot(static_cast<uint8_t>(code), row, column) == all.Dot('B', row, column);
      }
    }
    EXPECT_TRUE(same) << code;
  }
}

// The font the build made from the console font: every code of page 437
// drawn, only the three blanks without ink, and no two letters alike.
TEST(BuiltinFont, HasAReadableGlyphForEveryCode) {
  // The bytes the build wrote are a font a board takes, reserved bytes and all.
  std::string error;
  EXPECT_TRUE(pages::ParseFont(pages::BuiltinFontBytes(), error)) << error;
  const Font& font = pages::BuiltinFont();
  ASSERT_EQ(font.width, 16u);
  ASSERT_EQ(font.height, 32u);
  ASSERT_EQ(font.count, 256u);
  std::set<std::vector<bool>> letters;
  for (unsigned code = 0; code < 256; ++code) {
    std::vector<bool> dots;
    for (unsigned row = 0; row < font.height; ++row) {
      for (unsigned column = 0; column < font.width; ++column) {
        dots.push_back(font.Dot(static_cast<uint8_t>(code), row, column));
      }
    }
    bool blank = std::find(dots.begin(), dots.end(), true) == dots.end();
    // 0, 32 and 255 are blanks on the PC screen (255 a no-break space).
    EXPECT_EQ(blank, code == 0 || code == 32 || code == 255) << code;
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) {
      EXPECT_TRUE(letters.insert(dots).second) << "letter " << char(code) << " repeats";
    }
  }
  // Not the stand-in: a real glyph of the font for the symbols console
  // fonts often lack (a heart, the pointers, a shade).
  Font stand_in = pages::WithAllCodes(Font{16, 32, 1, std::vector<uint8_t>(64, 0)});
  for (uint8_t code : {3, 16, 17, 178}) {
    bool same = true;
    for (unsigned row = 0; row < 32; ++row) {
      for (unsigned column = 0; column < 16; ++column) {
        same = same && font.Dot(code, row, column) == stand_in.Dot(1, row, column);
      }
    }
    EXPECT_FALSE(same) << int(code);
  }
}

}  // namespace
}  // namespace qxfax::test
