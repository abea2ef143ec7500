#include "board/locate.h"

#include "board/mailbox.h"

namespace qxfax::board {

uint16_t LocateBoard(platform::PhysicalMemory& memory, uint16_t start) {
  // The default scan starts one step before the first candidate.
  uint16_t candidate = start != 0 ? start : BOARD_SEGMENT_FIRST - BOARD_SEGMENT_STEP;
  for (;;) {
    candidate = static_cast<uint16_t>(candidate + BOARD_SEGMENT_STEP);
    if (candidate == BOARD_SEGMENT_END) return 0;
    // A start that is not a multiple of the step would step past the end
    // and wrap; stop there too rather than scan low memory.
    if (candidate > BOARD_SEGMENT_END || candidate < BOARD_SEGMENT_STEP) return 0;
    uint16_t i = 0;
    while (i < SIGNATURE_LENGTH &&
           memory.ReadByte(candidate, SIGNATURE + i) == SIGNATURE_TEXT[i]) {
      ++i;
    }
    if (i == SIGNATURE_LENGTH) return candidate;
  }
}

}  // namespace qxfax::board
