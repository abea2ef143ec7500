// The terminal side of demokit's screen and keys: colours and keys.
#include <gtest/gtest.h>

#include <curses.h>

#include <set>

#include "platform/linux/curses/attribute_style.h"
#include "platform/linux/curses/key_map.h"

namespace qxfax {
namespace {

// Bits 0 to 2 of an attribute hold the foreground, bit 3 its brightness, bits 4 to 6 the
// background and bit 7 the blink. With 8 colours brightness has to become bold; with 16 or more it
// selects the upper eight colours, so 0x0E is tried both ways.
TEST(AttributeStyle, PcColoursBecomeTerminalColours) {
  struct Case {
    uint8_t attribute;
    int colours;
    linux::AttributeStyle style;
  };
  const Case kCases[] = {
      {0x07, 8, {COLOR_WHITE, COLOR_BLACK, false, false}},
      {0x01, 8, {COLOR_BLUE, COLOR_BLACK, false, false}},    // PC blue is bit 0
      {0x04, 8, {COLOR_RED, COLOR_BLACK, false, false}},     // PC red is bit 2
      {0x06, 8, {COLOR_YELLOW, COLOR_BLACK, false, false}},  // brown
      {0x0E, 8, {COLOR_YELLOW, COLOR_BLACK, true, false}},   // yellow: bright brown
      {0x0E, 16, {COLOR_YELLOW + 8, COLOR_BLACK, false, false}},
      {0x0F, 256, {COLOR_WHITE + 8, COLOR_BLACK, false, false}},
      {0x70, 8, {COLOR_BLACK, COLOR_WHITE, false, false}},   // the menu's highlight
      {0x1B, 8, {COLOR_CYAN, COLOR_BLUE, true, false}},
      {0xC2, 8, {COLOR_GREEN, COLOR_RED, false, true}},      // blink
  };
  for (const Case& c : kCases) {
    linux::AttributeStyle s = linux::StyleOf(c.attribute, c.colours);
    EXPECT_EQ(s.foreground, c.style.foreground) << int(c.attribute) << "/" << c.colours;
    EXPECT_EQ(s.background, c.style.background) << int(c.attribute) << "/" << c.colours;
    EXPECT_EQ(s.bold, c.style.bold) << int(c.attribute) << "/" << c.colours;
    EXPECT_EQ(s.blink, c.style.blink) << int(c.attribute) << "/" << c.colours;
  }
}

// Runs through the 128 attributes without blink: 8 foregrounds by 8 backgrounds make 64 pairs at 8
// colours, 16 by 8 make 128 at 16.
TEST(AttributeStyle, PairsAreDistinctAndFitTheTerminal) {
  for (int colours : {8, 16}) {
    std::set<int> pairs;
    for (int attribute = 0; attribute < 128; ++attribute) {
      linux::AttributeStyle s = linux::StyleOf(static_cast<uint8_t>(attribute), colours);
      // Takes bold out of the count: at 8 colours 0x01 and 0x09 differ in nothing else.
      s.bold = false;
      pairs.insert(linux::PairOf(s, colours));
    }
    EXPECT_EQ(pairs.size(), colours == 8 ? 64u : 128u);
    EXPECT_EQ(*pairs.begin(), 0);
    EXPECT_EQ(*pairs.rbegin(), colours == 8 ? 63 : 127);  // 64 pairs of a screen terminal suffice
    // Grey on black must be pair 0, which curses reserves for the terminal's default colours.
    EXPECT_EQ(linux::PairOf(linux::StyleOf(0x07, colours), colours), 0);
  }
}

// A key without a character has its scan code in the high byte and zero below, while a plain
// character stands alone in the low byte. That keeps Up, 0x4800, apart from 'H', 0x0048. Keys with
// no BIOS counterpart give 0.
TEST(KeyMap, CursesKeysComeAsTheBiosGivesThem) {
  struct Case {
    int curses_key;
    uint16_t bios_key;  // the BIOS's own number, Esc's 0x011B among them: the point of the table
  };
  const Case kCases[] = {
      {KEY_UP, 72 << 8},     {KEY_DOWN, 80 << 8},   {KEY_LEFT, 75 << 8},  {KEY_RIGHT, 77 << 8},
      {KEY_HOME, 71 << 8},   {KEY_END, 79 << 8},    {KEY_PPAGE, 73 << 8}, {KEY_NPAGE, 81 << 8},
      {KEY_F(1), 59 << 8},   {KEY_F(10), 68 << 8},  {KEY_F(12), 134 << 8},
      {'\r', 0x1C0D},        {'\n', 0x1C0D},        {KEY_ENTER, 0x1C0D},  {27, 0x011B},
      {KEY_BACKSPACE, 0x0E08}, {'a', 'a'},          {'H', 'H'},           {0xE9, 0xE9},
      {0, 0},                {KEY_MOUSE, 0},        {KEY_RESIZE, 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(linux::BiosKeyOf(c.curses_key), c.bios_key) << c.curses_key;
}

}  // namespace
}  // namespace qxfax
