// What stays in memory when boardtsr.com has installed the board: the
// board's record, the keys a test hands to programs, the screens seen when
// they were handed, and the two interrupt entries (hooks.S) with their C++
// halves.
#pragma once

#include <cstdint>

#include "emulator/dos/tsr_board.h"
#include "platform/dos/dos_calls.h"

namespace qxfax::boardtsr {

constexpr uint8_t MAX_KEYS = 16;
constexpr uint8_t MAX_SCREENS = 3;
constexpr uint16_t SCREEN_BYTES = 80 * 25 * 2;  // character and attribute per cell
constexpr uint16_t TEXT_SCREEN_SEGMENT = 0xB800;  // colour text modes

constexpr uint8_t TIMER_INTERRUPT = 0x1C;
constexpr uint8_t KEYBOARD_INTERRUPT = 0x16;

// Says that a resident copy is ours, and of this very layout: a later run
// reads the record back at the same offsets.
constexpr char RESIDENT_MARK[] = "qxfax boardtsr";

struct Keys {
  uint8_t count;
  uint8_t next;
  uint16_t keys[MAX_KEYS];  // BIOS keys: scan code high, character low
};

struct Screens {
  uint8_t count;
  uint8_t cells[MAX_SCREENS][SCREEN_BYTES];
};

struct Resident {
  char mark[sizeof RESIDENT_MARK];
  uint16_t size;     // sizeof(Resident) of the copy that installed it
  uint16_t segment;  // of the board's window
  BoardRecord board;
  Keys keys;
  Screens screens;
};

extern Resident resident;

}  // namespace qxfax::boardtsr

// The entries and the vectors they go on to, in hooks.S.
extern "C" {
void TimerEntry();
void KeyboardEntry();
extern qxfax::dos::Vector OldTimerVector;
extern qxfax::dos::Vector OldKeyboardVector;
// The C++ halves, called on the entries' own stacks.
void BoardTick();
void KeyWanted();
}
