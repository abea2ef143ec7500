// The font converter's reading of console fonts (PSF 1 and 2, gzipped or
// not) and the board font it makes of them through the code page 437 table.
#include "pages/fontconvert/psf_font.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/cp437.h"

namespace qxfax::test {
namespace {

using tools::PsfFont;

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutUtf8(std::vector<uint8_t>& bytes, char32_t c) {
  if (c < 0x80) {
    bytes.push_back(static_cast<uint8_t>(c));
  } else if (c < 0x800) {
    bytes.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
    bytes.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  } else {
    bytes.push_back(static_cast<uint8_t>(0xE0 | (c >> 12)));
    bytes.push_back(static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    bytes.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
  }
}

// A PSF 2 font of 8 x 4 glyphs: glyph i is four rows of the byte i + 1,
// and stands for the characters of glyphs[i] (each alone, then a sequence
// that must not count).
std::vector<uint8_t> Psf2Glyphs(const std::vector<std::u32string>& glyphs, unsigned width = 8) {
  std::vector<uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
  unsigned row_bytes = (width + 7) / 8;
  Put32(bytes, 0);                   // version
  Put32(bytes, 32);                  // header size
  Put32(bytes, 1);                   // a Unicode table
  Put32(bytes, static_cast<uint32_t>(glyphs.size()));
  Put32(bytes, 4 * row_bytes);       // bytes a glyph
  Put32(bytes, 4);                   // height
  Put32(bytes, width);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    for (unsigned b = 0; b < 4 * row_bytes; ++b) bytes.push_back(static_cast<uint8_t>(i + 1));
  }
  for (const auto& chars : glyphs) {
    for (char32_t c : chars) PutUtf8(bytes, c);
    bytes.push_back(0xFE);  // a sequence: these characters together, not alone
    PutUtf8(bytes, U'Z');
    PutUtf8(bytes, 0x0301);
    bytes.push_back(0xFF);
  }
  return bytes;
}

// The same, one character a glyph.
std::vector<uint8_t> Psf2(const std::vector<char32_t>& chars, unsigned width = 8) {
  std::vector<std::u32string> glyphs;
  for (char32_t c : chars) glyphs.emplace_back(1, c);
  return Psf2Glyphs(glyphs, width);
}

// A PSF 1 font of 256 8 x 2 glyphs: glyph i is two rows of i, for the
// character i.
std::vector<uint8_t> Psf1() {
  std::vector<uint8_t> bytes = {0x36, 0x04, 0x02, 2};
  for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), 2, static_cast<uint8_t>(i));
  for (int i = 0; i < 256; ++i) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(i), 0, 0xFF, 0xFF});
  }
  return bytes;
}

TEST(PsfFont, ReadsBothVersionsAndTheirUnicodeTables) {
  std::string error;
  auto two = tools::ParsePsf(Psf2({U'A', U'\u2665'}), "two", error);
  ASSERT_TRUE(two) << error;
  EXPECT_EQ(two->width, 8u);
  EXPECT_EQ(two->height, 4u);
  EXPECT_EQ(two->unicode.at(U'A'), 0u);
  EXPECT_EQ(two->unicode.at(U'\u2665'), 1u);
  EXPECT_EQ(two->unicode.count(U'Z'), 0u);  // only in sequences
  EXPECT_EQ(two->Glyph(1)[0], 2);

  auto one = tools::ParsePsf(Psf1(), "one", error);
  ASSERT_TRUE(one) << error;
  EXPECT_EQ(one->width, 8u);
  EXPECT_EQ(one->height, 2u);
  EXPECT_EQ(one->unicode.at(U'a'), static_cast<unsigned>('a'));
  EXPECT_EQ(one->Glyph('a')[1], 'a');
}

TEST(PsfFont, WhatIsNoUsableConsoleFontIsRefused) {
  std::vector<uint8_t> good = Psf2({U'A'});
  std::vector<uint8_t> no_table = good;
  no_table[12] = 0;
  std::vector<uint8_t> cut(good.begin(), good.end() - 2);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  };
  const Case kCases[] = {
      {"not a font", {'h', 'e', 'l', 'l', 'o'}, "not a PSF font"},
      {"no Unicode table", no_table, "no Unicode table"},
      {"a table cut short", cut, "cut short"},
      {"glyphs cut short", std::vector<uint8_t>(good.begin(), good.begin() + 34), "cut short"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(tools::ParsePsf(c.bytes, "f.psf", error)) << c.name;
    EXPECT_NE(error.find("f.psf: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PsfFont, ReadsGzippedAndPlainFilesAlike) {
  char pattern[] = "/tmp/qxfax-psf-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::vector<uint8_t> bytes = Psf2({U'A', U'B', U'C'});
  std::ofstream(dir + "/plain.psf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  gzFile gz = gzopen((dir + "/packed.psf.gz").c_str(), "wb");
  gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
  std::string error;
  EXPECT_EQ(tools::ReadMaybeGzipped(dir + "/plain.psf", error), bytes) << error;
  EXPECT_EQ(tools::ReadMaybeGzipped(dir + "/packed.psf.gz", error), bytes) << error;
  EXPECT_FALSE(tools::ReadMaybeGzipped(dir + "/missing.psf", error));
  EXPECT_NE(error.find("missing.psf"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// Console fonts come gzipped as gzip writes them, in one member or more;
// one cut short is refused, not taken for the bytes it still has.
TEST(PsfFont, GzippedFilesAreReadMemberByMemberAndRefusedCutShort) {
  char pattern[] = "/tmp/qxfax-psf-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::vector<uint8_t> bytes = Psf2({U'A', U'B', U'C'});
  auto gzipped = [&](std::span<const uint8_t> part) {
    std::string path = dir + "/part.gz";
    gzFile gz = gzopen(path.c_str(), "wb");
    gzwrite(gz, part.data(), static_cast<unsigned>(part.size()));
    gzclose(gz);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::span<const uint8_t> all(bytes);
  std::string one = gzipped(all);
  std::string two = gzipped(all.first(10)) + gzipped(all.subspan(10));
  struct Case {
    const char* name;
    std::string file;
    bool read;
  };
  const Case kCases[] = {
      {"one member", one, true},
      {"two members", two, true},
      {"one member and zeros after it", one + std::string(8, '\0'), true},
      {"cut short", one.substr(0, one.size() / 2), false},
      {"its trailer cut off", one.substr(0, one.size() - 4), false},
  };
  for (const auto& c : kCases) {
    std::string path = dir + "/font.psf.gz";
    std::ofstream(path, std::ios::binary) << c.file;
    std::string error;
    auto read = tools::ReadMaybeGzipped(path, error);
    if (c.read) {
      EXPECT_EQ(read, bytes) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(read) << c.name;
      EXPECT_NE(error.find("cannot read " + path), std::string::npos) << c.name << ": " << error;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(PsfFont, EachCodeTakesTheFirstFontWithItsCharacter) {
  std::string error;
  // The first font has A and the heart; the second A, B and the triangle
  // that stands in for code 16's pointer.
  auto first = *tools::ParsePsf(Psf2({U'A', U'\u2665'}), "first", error);
  auto second = *tools::ParsePsf(Psf2({U'A', U'B', U'\u25B6'}), "second", error);
  std::vector<tools::CodeSource> sources;
  auto font = tools::BoardFontFromPsf({first, second}, sources, error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->count, 256u);
  auto row = [&](uint8_t code) { return font->rows[std::size_t{code} * font->height]; };
  EXPECT_EQ(row('A'), 1);   // the first font's glyph 0
  EXPECT_EQ(row(3), 2);     // code 3 is the heart: the first font's glyph 1
  EXPECT_EQ(row('B'), 2);   // only in the second: its glyph 1
  EXPECT_EQ(row(16), 3);    // the look-alike triangle: the second's glyph 2
  // A code neither font has gets the stand-in box, and says so.
  EXPECT_TRUE(font->Dot('C', font->height / 4, 1));
  bool c_noted = false, pointer_noted = false;
  for (const auto& s : sources) {
    if (s.code == 'C') c_noted = s.used == 0 && s.wanted == U'C';
    if (s.code == 16) pointer_noted = s.used == U'\u25B6' && s.font == "second";
  }
  EXPECT_TRUE(c_noted);
  EXPECT_TRUE(pointer_noted);
  EXPECT_EQ(sources.size(), 256u - 3u);  // all but A, B and the heart
}

// A console font of one line weight gives the double box lines the single
// ones' glyphs; page 437 has both, so each takes the font that draws it
// apart, and only what no font draws apart stays alike.
TEST(PsfFont, ACharacterDrawnAsAnotherTakesTheFontThatDrawsItApart) {
  std::string error;
  // The first font draws ═ as ─ and ▲ as ↑, and has the blank and the
  // no-break space in one glyph; the second draws ═ and ─ apart, and has
  // no ▲ or ↑ at all.
  auto first = *tools::ParsePsf(
      Psf2Glyphs({U"\u2500\u2550", U"\u2502", U"\u2191\u25B2", U" \u00A0"}), "first", error);
  auto second = *tools::ParsePsf(
      Psf2Glyphs({U"\u2550", U"\u2500", U"\u2551", U"\u2502", U" \u00A0"}), "second", error);
  std::vector<tools::CodeSource> sources;
  auto font = tools::BoardFontFromPsf({first, second}, sources, error);
  ASSERT_TRUE(font) << error;
  auto row = [&](uint8_t code) { return font->rows[std::size_t{code} * font->height]; };
  struct Case {
    uint8_t code;
    uint8_t glyph_byte;  // the glyph's row byte: its index in its font, plus one
    const char* why;
  };
  const Case kCases[] = {
      {0xCD, 1, "double horizontal: the second font's, drawn apart"},
      {0xC4, 2, "single horizontal: the first draws it as the double, so the second's"},
      {0xB3, 2, "single vertical: the first font draws it alone"},
      {0xBA, 3, "double vertical: only in the second"},
      {0x18, 3, "up arrow: no font draws it apart, so the first font's"},
      {0x1E, 3, "up arrowhead: the same shared glyph"},
      {0xFF, 4, "no-break space: every font draws it as the blank"},
      {0x20, 4, "blank: the first font's"},
  };
  for (const auto& c : kCases) EXPECT_EQ(row(c.code), c.glyph_byte) << c.why;
  EXPECT_NE(row(0xCD), row(0xC4));
}

TEST(PsfFont, FontsOfTwoSizesOrTooLargeMakeNoBoardFont) {
  std::string error;
  auto narrow = *tools::ParsePsf(Psf2({U'A'}, 8), "narrow", error);
  auto wide = *tools::ParsePsf(Psf2({U'A'}, 24), "wide", error);
  std::vector<tools::CodeSource> sources;
  EXPECT_FALSE(tools::BoardFontFromPsf({narrow, wide}, sources, error));
  EXPECT_NE(error.find("wide is 24 x 4, not 8 x 4"), std::string::npos) << error;
  EXPECT_FALSE(tools::BoardFontFromPsf({wide}, sources, error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace qxfax::test
