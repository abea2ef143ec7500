/*
 * Turns a value read from curses into a BIOS key word with the scan code in the high byte and the
 * character in the low one. A table is searched first, then F1 to F10 are computed, then plain
 * characters pass through, and 0 means there is no such key.
 */
#include "platform/linux/curses/key_map.h"

// Before curses.h, whose KEY_ENTER is a macro of its own.
#include "platform/keyboard.h"

#include <curses.h>

namespace qxfax::linux {

namespace {

constexpr uint8_t CHAR_ENTER = 13;
constexpr uint8_t CHAR_ESC = 27;

struct KeyRow {
  int curses_key;
  uint16_t bios_key;
};

// An extended key has character 0, so scan 82 becomes 0x5200; Enter through Plain is 0x1C0D.
constexpr uint16_t Extended(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }
constexpr uint16_t Plain(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

const KeyRow kKeys[] = {
    {KEY_UP, Extended(platform::SCAN_UP)},       {KEY_DOWN, Extended(platform::SCAN_DOWN)},
    {KEY_LEFT, Extended(platform::SCAN_LEFT)},   {KEY_RIGHT, Extended(platform::SCAN_RIGHT)},
    {KEY_HOME, Extended(platform::SCAN_HOME)},   {KEY_END, Extended(platform::SCAN_END)},
    {KEY_PPAGE, Extended(platform::SCAN_PGUP)},  {KEY_NPAGE, Extended(platform::SCAN_PGDN)},
    {KEY_IC, Extended(82)},                      {KEY_DC, Extended(83)},
    {KEY_B2, Extended(76)},                      // keypad centre
    {KEY_F(11), Extended(133)},                  {KEY_F(12), Extended(134)},
    {KEY_ENTER, Plain(0x1C, CHAR_ENTER)},
    {'\r', Plain(0x1C, CHAR_ENTER)},    {'\n', Plain(0x1C, CHAR_ENTER)},
    {KEY_BACKSPACE, Plain(0x0E, 0x08)},          {0x7F, Plain(0x0E, 0x08)},
    {0x08, Plain(0x0E, 0x08)},                   {0x1B, Plain(0x01, CHAR_ESC)},
    {'\t', Plain(0x0F, '\t')},
};

}  // namespace

uint16_t BiosKeyOf(int curses_key) {
  // The table must come before the character range below, or Tab, Esc, Enter and Backspace would
  // lose their scan codes.
  for (const KeyRow& row : kKeys) {
    if (row.curses_key == curses_key) return row.bios_key;
  }
  // F1 to F10 have consecutive scan codes, so KEY_F(3) gives SCAN_F1 + 2; F11 and F12 do not
  // follow on and have table rows.
  if (curses_key >= KEY_F(1) && curses_key <= KEY_F(10)) {
    return Extended(static_cast<uint8_t>(platform::SCAN_F1 + (curses_key - KEY_F(1))));
  }
  // Ctrl-@ gives 0, which would read as the start of an extended key.
  if (curses_key > 0 && curses_key < 256) return static_cast<uint16_t>(curses_key);
  return 0;
}

}  // namespace qxfax::linux
