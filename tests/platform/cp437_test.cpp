// Our table of code page 437: a glyph for every code, the control codes
// included, as the terminal draws them and the fax pages set them.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/linux/cp437.h"

namespace qxfax {
namespace {

TEST(Cp437, EveryCodeIsAPrintableGlyph) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = linux::Cp437Glyph(static_cast<uint8_t>(code));
    // No control code of any kind reaches the terminal.
    EXPECT_GE(glyph, 0x20u) << code;
    EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << code;
    if (code != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    }
  }
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(linux::Cp437Glyph(static_cast<uint8_t>(code)), static_cast<char32_t>(code));
  }
}

TEST(Cp437, TheGlyphsTheProgramDraws) {
  struct Case {
    uint8_t code;
    char32_t glyph;
  };
  const Case kCases[] = {
      {213, U'\u2552'}, {205, U'\u2550'}, {184, U'\u2555'}, {179, U'\u2502'}, {212, U'\u2558'},
      {190, U'\u255B'}, {195, U'\u251C'}, {196, U'\u2500'}, {180, U'\u2524'}, {24, U'\u2191'},
      {25, U'\u2193'},  {1, U'\u263A'},   {7, U'\u2022'},   {13, U'\u266A'},  {27, U'\u2190'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {225, U'\u00DF'}, {255, U'\u00A0'},
  };
  for (const Case& c : kCases) EXPECT_EQ(linux::Cp437Glyph(c.code), c.glyph) << int(c.code);
}

TEST(Cp437, Utf8MatchesTheGlyph) {
  struct Case {
    uint8_t code;
    std::string utf8;
  };
  const Case kCases[] = {{'A', "A"}, {0, " "}, {130, "\xC3\xA9"}, {205, "\xE2\x95\x90"},
                         {27, "\xE2\x86\x90"}};
  for (const Case& c : kCases) {
    char out[4];
    int n = linux::Cp437Utf8(c.code, out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.utf8) << int(c.code);
  }
}

// Text a user types (UTF-8) into the codes the board sets: every glyph
// back to its own code, a blank to 32.
TEST(Cp437, EachGlyphGoesBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(linux::Cp437Code(linux::Cp437Glyph(static_cast<uint8_t>(code))), code) << code;
  }
  EXPECT_EQ(linux::Cp437Code(U' '), 32);
  EXPECT_FALSE(linux::Cp437Code(U'\u20AC'));  // the euro sign came after page 437
}

TEST(Cp437, Utf8TextBecomesCodesOrIsRefusedWhereItCannot) {
  struct Case {
    std::string utf8;
    std::optional<std::string> codes;
    std::size_t bad_at;
  };
  const Case kCases[] = {
      {"QX DEMO 555", "QX DEMO 555", 0},
      {"Caf\xC3\xA9 \xE2\x94\x80\xE2\x98\xBA", std::string("Caf\x82 \xC4\x01"), 0},
      {"", std::string(), 0},
      {"5 \xE2\x82\xAC", std::nullopt, 2},       // a euro sign
      {"line\nend", std::nullopt, 4},              // a line feed shows no glyph of its own
      {"broken \xC3", std::nullopt, 7},            // cut short
      {"\xFF", std::nullopt, 0},                   // no UTF-8 lead byte
      {"A\xC1\x81", std::nullopt, 1},              // an overlong A is no A
      {"\xE0\x80\xA0", std::nullopt, 0},           // nor an overlong blank
  };
  for (const auto& c : kCases) {
    std::size_t bad_at = 99;
    auto codes = linux::Cp437FromUtf8(c.utf8, bad_at);
    EXPECT_EQ(codes, c.codes) << c.utf8;
    if (!c.codes) {
      EXPECT_EQ(bad_at, c.bad_at) << c.utf8;
    }
  }
}

}  // namespace
}  // namespace qxfax
