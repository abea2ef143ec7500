#include "platform/linux/curses/curses_keyboard.h"

#include <curses.h>

#include <cstring>

#include "platform/linux/curses/key_map.h"
#include "platform/linux/key_decoder.h"

namespace qxfax::linux {

namespace {

// Each check is a wake-up (30 to 50 us on a virtual machine): 5 ms keeps
// demokit's wait for a call under 1 % of a core, where 1 ms took 1.4 %,
// and a block of a reception is still taken up within 5 ms.
constexpr int KEY_CHECK_MS = 5;
// A waiting read that fails this often in a row means the terminal is gone.
constexpr int GONE_AFTER_FAILURES = 3;

}  // namespace

void CursesKeyboard::Fetch(int timeout_ms) {
  screen_.TakeOver();
  screen_.Flush();
  timeout(timeout_ms);
  int value = getch();
  if (value == ERR) {
    if (timeout_ms < 0) ++failed_reads_;
    return;
  }
  failed_reads_ = 0;
  if (value == KEY_RESIZE) {
    screen_.Redraw();
    return;
  }
  uint16_t key = BiosKeyOf(value);
  if (value == platform::KEY_ESC) {
    // ncurses has waited out the escape delay already, so a letter that
    // came with the Esc within it is there at once: the terminal's Alt.
    timeout(0);
    int next = getch();
    uint16_t alt = next > 0 && next < 256 ? AltKey(static_cast<uint8_t>(next)) : 0;
    if (alt != 0) {
      key = alt;
    } else if (next != ERR) {
      ungetch(next);
    }
  }
  if (key != 0 && key_count_ < sizeof keys_ / sizeof keys_[0]) keys_[key_count_++] = key;
}

bool CursesKeyboard::KeyWaiting() {
  if (key_count_ == 0) Fetch(KEY_CHECK_MS);
  return key_count_ > 0;
}

uint16_t CursesKeyboard::ReadKey() {
  while (key_count_ == 0) {
    if (failed_reads_ >= GONE_AFTER_FAILURES) return platform::BIOS_ESC;
    Fetch(-1);
  }
  uint16_t key = keys_[0];
  std::memmove(keys_, keys_ + 1, (key_count_ - 1) * sizeof keys_[0]);
  --key_count_;
  return key;
}

uint8_t CursesKeyboard::ReadChar() {
  return characters_.Next([this] { return ReadKey(); });
}

}  // namespace qxfax::linux
