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

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // BIOS: returns whether a key is waiting. May wait up to about a
  // millisecond, so that a loop polling keyboard and board does not hold a
  // whole core.
  virtual bool KeyWaiting() = 0;
  // BIOS: waits for a key; returns its scan code in the high byte and its
  // character (0 for an extended key) in the low byte.
  virtual uint16_t ReadKey() = 0;
  // DOS: waits for a key and returns one byte without echo; an extended key
  // gives 0 and, at the next call, its scan code.
  virtual uint8_t ReadChar() = 0;
};

}  // namespace qxfax::platform
