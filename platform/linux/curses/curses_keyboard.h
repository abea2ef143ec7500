// demokit's keyboard on a real terminal, read through ncurses: extended keys
// come as 0 and their PC scan code, as the DOS console gives them, and so
// does Alt with a letter (Esc and the letter within the escape delay).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"
#include "platform/linux/curses/curses_screen.h"

namespace qxfax::linux {

class CursesKeyboard final : public platform::Keyboard {
 public:
  explicit CursesKeyboard(CursesScreen& screen) : screen_(screen) {}

  // Waits about 5 ms for a key, so a polling loop yields the core.
  bool KeyWaiting() override;
  // When the terminal is gone there is no one left to press a key, so this
  // gives Esc rather than wait for ever.
  uint16_t ReadKey() override;
  uint8_t ReadChar() override;

 private:
  // Takes one value from getch within timeout_ms (-1: wait) into the queue.
  void Fetch(int timeout_ms);

  CursesScreen& screen_;
  uint16_t keys_[16] = {};
  std::size_t key_count_ = 0;
  platform::CharacterReader characters_;
  int failed_reads_ = 0;
};

}  // namespace qxfax::linux
