// The two fonts the build makes from the Terminus console fonts, the
// built-in font (regular) and the demonstration's faxfont.1 (bold), against
// the console fonts they came from: every code of page 437 whose character
// differs gets a glyph of its own wherever a console font has one.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "pages/builtin_font.h"
#include "pages/font.h"
#include "platform/linux/cp437.h"
#include "pages/fontconvert/psf_font.h"

namespace qxfax::test {
namespace {

// A made font and the console fonts, in the converter's order, it was made
// from.
struct MadeFont {
  std::string name;
  pages::Font font;
  std::vector<tools::PsfFont> from;
};

std::span<const uint8_t> GlyphOf(const pages::Font& font, uint8_t code) {
  std::size_t size = std::size_t{font.height} * font.RowBytes();
  return std::span(font.rows).subspan(code * size, size);
}

// Returns the glyph psf gives c, or an empty span when it has none.
std::span<const uint8_t> GlyphOf(const tools::PsfFont& psf, char32_t c) {
  auto it = psf.unicode.find(c);
  return it == psf.unicode.end() ? std::span<const uint8_t>() : psf.Glyph(it->second);
}

bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

class MadeFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    std::ifstream in(FAXFONT, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto bold = pages::ParseFont(bytes, error);
    ASSERT_TRUE(bold) << FAXFONT << ": " << error;
    made_.push_back({"the built-in font", pages::BuiltinFont(),
                     {Console(FONT_REGULAR), Console(FONT_REGULAR_MORE)}});
    made_.push_back({"faxfont.1", *bold, {Console(FONT_BOLD), Console(FONT_BOLD_MORE)}});
  }

  tools::PsfFont Console(const char* path) {
    std::string error;
    auto bytes = tools::ReadMaybeGzipped(path, error);
    auto psf = bytes ? tools::ParsePsf(*bytes, path, error) : std::nullopt;
    EXPECT_TRUE(psf) << error;
    return psf ? *psf : tools::PsfFont{};
  }

  std::vector<MadeFont> made_;
};

TEST_F(MadeFonts, DoubleAndMixedBoxLinesAreNotTheSingleOnes) {
  struct Pair {
    uint8_t code;
    uint8_t single;  // the single-line code it must not look like
  };
  const Pair kPairs[] = {
      {0xCD, 0xC4}, {0xBA, 0xB3},                              // ═ ─, ║ │
      {0xC9, 0xDA}, {0xBB, 0xBF}, {0xC8, 0xC0}, {0xBC, 0xD9},  // ╔ ╗ ╚ ╝
      {0xCC, 0xC3}, {0xB9, 0xB4}, {0xCB, 0xC2}, {0xCA, 0xC1},  // ╠ ╣ ╦ ╩
      {0xCE, 0xC5},                                            // ╬ ┼
      // The frame DEMOKIT draws: double horizontal, single vertical.
      {0xD5, 0xDA}, {0xB8, 0xBF}, {0xD4, 0xC0}, {0xBE, 0xD9},  // ╒ ╕ ╘ ╛
      // and the other way round
      {0xD6, 0xDA}, {0xB7, 0xBF}, {0xD3, 0xC0}, {0xBD, 0xD9},  // ╓ ╖ ╙ ╜
      {0xC6, 0xC3}, {0xC7, 0xC3}, {0xB5, 0xB4}, {0xB6, 0xB4},  // ╞ ╟ ╡ ╢
      {0xD1, 0xC2}, {0xD2, 0xC2}, {0xCF, 0xC1}, {0xD0, 0xC1},  // ╤ ╥ ╧ ╨
      {0xD8, 0xC5}, {0xD7, 0xC5},                              // ╪ ╫
  };
  for (const auto& made : made_) {
    for (const auto& p : kPairs) {
      EXPECT_FALSE(Same(GlyphOf(made.font, p.code), GlyphOf(made.font, p.single)))
          << made.name << ": code " << int{p.code} << " is drawn as code " << int{p.single};
    }
  }
}

// Two codes of different characters may share a glyph only when every
// console font that has both draws them alike. With Debian's Terminus that
// leaves the no-break space (255), which every face draws as the blank.
TEST_F(MadeFonts, CodesOfDifferentCharactersShareAGlyphOnlyWhereNoFontDrawsThemApart) {
  for (const auto& made : made_) {
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = a + 1; b < 256; ++b) {
        char32_t ca = linux::Cp437Glyph(static_cast<uint8_t>(a));
        char32_t cb = linux::Cp437Glyph(static_cast<uint8_t>(b));
        if (ca == cb) continue;
        if (!Same(GlyphOf(made.font, static_cast<uint8_t>(a)),
                  GlyphOf(made.font, static_cast<uint8_t>(b)))) {
          continue;
        }
        for (const auto& psf : made.from) {
          auto ga = GlyphOf(psf, ca);
          auto gb = GlyphOf(psf, cb);
          EXPECT_TRUE(ga.empty() || gb.empty() || Same(ga, gb))
              << made.name << ": codes " << a << " and " << b << " share a glyph, but "
              << psf.name << " draws them apart";
        }
      }
    }
  }
}

}  // namespace
}  // namespace qxfax::test
