/*
 * Each screen operation packs its arguments into register pairs and makes one INT 10h call per
 * cell, character or scroll.
 */
#include "platform/dos/bios_screen.h"

#include "platform/dos/bios_calls.h"

namespace qxfax::dos {

namespace {

// The first argument lands in the upper half, as AH over AL: Pair(0x02, 0) gives 0x0200.
constexpr uint16_t Pair(uint8_t high, uint8_t low) { return static_cast<uint16_t>(high << 8 | low); }

}  // namespace

void BiosScreen::SetCursor(uint8_t row, uint8_t column) {
  CallVideo(Pair(VIDEO_SET_CURSOR, 0), Pair(VIDEO_PAGE, 0), 0, Pair(row, column));
}

void BiosScreen::WriteCell(uint8_t character, uint8_t attribute) {
  // Function 09h shows every code as its glyph; only teletype obeys controls.
  CallVideo(Pair(VIDEO_WRITE_CELLS, character), Pair(VIDEO_PAGE, attribute), 1, 0);
}

void BiosScreen::ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                          uint8_t bottom, uint8_t right) {
  CallVideo(Pair(VIDEO_SCROLL_UP, lines), Pair(blank_attribute, 0), Pair(top, left),
            Pair(bottom, right));
}

void BiosScreen::Teletype(std::span<const char> text) {
  for (char c : text) {
    // BL is a colour in graphics modes only, so 0 does no harm here.
    CallVideo(Pair(VIDEO_TELETYPE, static_cast<uint8_t>(c)), Pair(VIDEO_PAGE, 0), 0, 0);
  }
}

}  // namespace qxfax::dos
