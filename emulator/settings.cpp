/*
 * Reads the listed offsets from the window at the moment of the call and joins them, in the
 * table's order, into one line of text.
 */
#include "emulator/settings.h"

#include <cstdio>

#include "board/mailbox.h"

namespace qxfax::emulator {

namespace {

// The bytes the programs program, in the order the record lists them.
constexpr uint16_t SettingsBytes[] = {
    board::RECEIVE_SETTING, board::SETTING_7,  board::SETTING_8,  board::AFTER_FONT,
    board::SETTING_10,      board::SETTING_12, board::SETTING_72, board::SETTING_74,
    board::SETTING_80,      board::SETTING_83,
};

}  // namespace

std::string SettingsLine(const Window& window) {
  std::string line;
  for (uint16_t offset : SettingsBytes) {
    char item[16];
    // This setting alone is read as a word and padded to four digits, so 0x1f prints as 72=001f.
    if (offset == board::SETTING_72) {
      std::snprintf(item, sizeof item, "%u=%04x", offset, window.ReadWord(offset));
    } else {
      std::snprintf(item, sizeof item, "%u=%02x", offset, window.Read(offset));
    }
    if (!line.empty()) line += ' ';
    line += item;
  }
  return line;
}

}  // namespace qxfax::emulator
