// The BIOS services the programs use: the video service (INT 10h) and the
// keyboard service (INT 16h).
#pragma once

#include <cstdint>

namespace qxfax::dos {

constexpr uint8_t VIDEO_SET_CURSOR = 0x02;
constexpr uint8_t VIDEO_SCROLL_UP = 0x06;
constexpr uint8_t VIDEO_WRITE_CELLS = 0x09;
constexpr uint8_t VIDEO_TELETYPE = 0x0E;
constexpr uint8_t VIDEO_PAGE = 0;  // BH: the programs draw on page 0 only

constexpr uint8_t KEYBOARD_READ = 0x00;
constexpr uint8_t KEYBOARD_PEEK = 0x01;

// Calls INT 10h. Some BIOSes, the first IBM PC's among them, lose BP in the
// scroll call, and one loses DS; both are put back here whatever the BIOS
// does, and SI and DI are taken as lost.
inline void CallVideo(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%bp\n\t"
      "int $0x10\n\t"
      "popw %%bp\n\t"
      "popw %%ds"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
      :
      : "memory", "esi", "edi");
}

// Returns whether a key waits in the BIOS buffer (INT 16h 01h: zero flag
// clear), leaving it there.
inline bool BiosKeyWaiting() {
  bool none;
  uint16_t ax = KEYBOARD_PEEK << 8;
  asm volatile("int $0x16" : "=@ccz"(none), "+a"(ax) : : "memory");
  return !none;
}

// Waits for a key and returns it: scan code high, character low (INT 16h 00h).
inline uint16_t BiosReadKey() {
  uint16_t ax = KEYBOARD_READ << 8;
  asm volatile("int $0x16" : "+a"(ax) : : "memory");
  return ax;
}

}  // namespace qxfax::dos
