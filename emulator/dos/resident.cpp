#include "emulator/dos/resident.h"

#include "platform/dos/dos_memory.h"
#include "platform/dos/far.h"

namespace qxfax::boardtsr {

Resident resident;

namespace {

// The BIOS keyboard buffer in the BIOS data area: a ring of key words
// between the start and end offsets, taken at the head, filled at the tail;
// head = tail when it is empty.
constexpr uint16_t BIOS_DATA = 0x0040;
constexpr uint16_t KEY_HEAD = 0x1A;
constexpr uint16_t KEY_TAIL = 0x1C;
constexpr uint16_t KEY_RING_START = 0x80;
constexpr uint16_t KEY_RING_END = 0x82;
// Where the first PCs keep the ring, whose BIOS sets no start and end.
constexpr uint16_t DEFAULT_RING_START = 0x1E;
constexpr uint16_t DEFAULT_RING_END = 0x3E;

}  // namespace

}  // namespace qxfax::boardtsr

using namespace qxfax::boardtsr;

extern "C" void BoardTick() {
  qxfax::dos::DosMemory memory;
  qxfax::board::Mailbox window(memory, resident.segment);
  TsrBoard(window, resident.board).Poll();
}

extern "C" void KeyWanted() {
  using namespace qxfax::dos;
  Keys& keys = resident.keys;
  if (keys.next >= keys.count) return;
  uint16_t head = PeekWord(BIOS_DATA, KEY_HEAD);
  uint16_t tail = PeekWord(BIOS_DATA, KEY_TAIL);
  // A key of the user's own goes first; ours waits for the next read.
  if (head != tail) return;
  uint16_t start = PeekWord(BIOS_DATA, KEY_RING_START);
  uint16_t end = PeekWord(BIOS_DATA, KEY_RING_END);
  if (start == 0 || end <= start) {
    start = DEFAULT_RING_START;
    end = DEFAULT_RING_END;
  }
  // The screen as the program shows it when it waits for this key.
  Screens& screens = resident.screens;
  if (screens.count < MAX_SCREENS) {
    CopyFromFar(TEXT_SCREEN_SEGMENT, 0, screens.cells[screens.count++], SCREEN_BYTES);
  }
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= end) next = start;
  PokeWord(BIOS_DATA, tail, keys.keys[keys.next++]);
  PokeWord(BIOS_DATA, KEY_TAIL, next);
}
