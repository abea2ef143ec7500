// The 80 x 25 colour text screen, as the BIOS video service gives it.
#pragma once

#include <cstdint>
#include <span>

namespace qxfax::platform {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

// Cells hold a code page 437 character and a PC attribute byte: bits 0-3
// foreground, 4-6 background, 7 blink.
class Screen {
 public:
  virtual ~Screen() = default;
  // BIOS 02h: places the cursor on page 0.
  virtual void SetCursor(uint8_t row, uint8_t column) = 0;
  // BIOS 09h, count 1: writes one cell under the cursor, which stays.
  // Every code is a glyph: 7, 10 and 13 are shown, never obeyed.
  virtual void WriteCell(uint8_t character, uint8_t attribute) = 0;
  // BIOS 06h: scrolls the window up by lines, blanking what comes in with
  // blank_attribute; 0 lines blanks the whole window. The cursor stays.
  virtual void ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top,
                        uint8_t left, uint8_t bottom, uint8_t right) = 0;
  // Console text at the cursor (teletype): characters take the attribute the
  // cells already have; CR, LF, BS and BEL act, the cursor moves on, and the
  // screen scrolls at the bottom.
  virtual void Teletype(std::span<const char> text) = 0;
};

}  // namespace qxfax::platform
