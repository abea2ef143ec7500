// The keyboard, as the BIOS and DOS console services give it.
#pragma once

#include <cstdint>

namespace qxfax::platform {

// PC scan codes of the extended keys that the programs see.
constexpr uint8_t SCAN_UP = 72;
constexpr uint8_t SCAN_DOWN = 80;
constexpr uint8_t SCAN_LEFT = 75;
constexpr uint8_t SCAN_RIGHT = 77;
constexpr uint8_t SCAN_HOME = 71;
constexpr uint8_t SCAN_END = 79;
constexpr uint8_t SCAN_PGUP = 73;
constexpr uint8_t SCAN_PGDN = 81;
constexpr uint8_t SCAN_F1 = 59;  // F1 to F10 are 59 to 68

constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_ENTER = 13;

// Esc as the BIOS read-key service gives it: scan code 1 in the high byte,
// its character 27 in the low. A keyboard that can give no more keys hands
// this back, so every program's wait ends as if the user had pressed Esc.
constexpr uint8_t SCAN_ESC = 1;
constexpr uint16_t BIOS_ESC = static_cast<uint16_t>(SCAN_ESC << 8 | KEY_ESC);

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // BIOS: returns whether a key is waiting. May wait up to a few
  // milliseconds, so that a loop polling keyboard and board does not hold a
  // core; a board's answer waits no longer than that to be seen.
  virtual bool KeyWaiting() = 0;
  // BIOS: waits for a key; returns its scan code in the high byte and its
  // character (0 for an extended key) in the low byte.
  virtual uint16_t ReadKey() = 0;
  // DOS: waits for a key and returns one byte without echo; an extended key
  // gives 0 and, at the next call, its scan code.
  virtual uint8_t ReadChar() = 0;
};

// The DOS read-character service made from BIOS keys: a key with a
// character gives that character; an extended key gives 0 and, at the next
// call, its scan code. Each keyboard keeps one for its ReadChar.
class CharacterReader {
 public:
  // read_key waits for the next BIOS key, as Keyboard::ReadKey does.
  template <typename ReadKey>
  uint8_t Next(ReadKey read_key) {
    if (scan_after_zero_ >= 0) {
      auto scan = static_cast<uint8_t>(scan_after_zero_);
      scan_after_zero_ = -1;
      return scan;
    }
    uint16_t key = read_key();
    auto character = static_cast<uint8_t>(key & 0xFF);
    if (character == 0) scan_after_zero_ = key >> 8;
    return character;
  }

 private:
  int scan_after_zero_ = -1;
};

}  // namespace qxfax::platform
