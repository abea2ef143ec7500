#include "board/locate.h"

#include "board/mailbox.h"

namespace qxfax::board {

uint16_t LocateBoard(platform::PhysicalMemory& memory, uint16_t start) {
  uint16_t candidate = start != 0 ? start : SCAN_START;
  for (;;) {
    candidate = static_cast<uint16_t>(candidate + SCAN_STEP);
    if (candidate == SCAN_END) return 0;
    // A start that is not a multiple of the step would step past SCAN_END
    // and wrap; stop there too rather than scan low memory.
    if (candidate > SCAN_END || candidate < SCAN_STEP) return 0;
    uint16_t i = 0;
    while (i < SIGNATURE_LENGTH &&
           memory.ReadByte(candidate, SIGNATURE + i) == SIGNATURE_TEXT[i]) {
      ++i;
    }
    if (i == SIGNATURE_LENGTH) return candidate;
  }
}

}  // namespace qxfax::board
