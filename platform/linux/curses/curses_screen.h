// demokit's screen on a real terminal, drawn with ncurses: the 80 x 25 cells
// are kept here and shown in the terminal's top left corner.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace qxfax::linux {

// An Esc alone is taken as Esc after this long, unless the user set ESCDELAY.
// demokit(1) states it.
constexpr int ESC_DELAY_MS = 75;

class CursesScreen final : public platform::Screen {
 public:
  // program names the messages when there is no usable terminal.
  explicit CursesScreen(const char* program) : program_(program) {}
  ~CursesScreen() override;
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  void SetCursor(uint8_t row, uint8_t column) override;
  void WriteCell(uint8_t character, uint8_t attribute) override;
  void ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                uint8_t bottom, uint8_t right) override;
  void Teletype(std::span<const char> text) override;

  // Takes the terminal over, once: the first screen call (or key read) does
  // it. Without a terminal of at least 80 x 25 it says so on standard error
  // and ends the program with status 1, before anything is drawn.
  void TakeOver();
  // Draws every cell again, after the terminal changed size.
  void Redraw();
  // Brings the terminal up to date with what was drawn since the last time,
  // the cursor included. The calls above only draw into the model: sent one
  // by one, each character went out with a backspace and itself again to
  // put the cursor back, twice the bytes over a slow link. The keyboard and
  // the clock call this whenever the program waits, so what the user sees
  // is never behind what the program is waiting on.
  void Flush();

 private:
  const char* program_;
};

// Gives the terminal back, once, from wherever the program ends (normal
// exit, std::exit, a signal): ncurses ends, and what the screen last showed
// is written out as plain lines so that it stays readable.
void GiveBackTerminal();

}  // namespace qxfax::linux
