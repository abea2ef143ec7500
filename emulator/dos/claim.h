// The checks before a resident board, boardtsr's or the relay's, claims the
// 2048 bytes of its window at a segment.
#pragma once

#include <cstdint>

namespace qxfax::boardtsr {

// Returns whether the window at segment would lie in memory that DOS
// manages, conventional or upper.
bool MemoryOfDos(uint16_t segment);
// Returns whether 2048 bytes of memory answer at segment.
bool WindowIsMemory(uint16_t segment);
// Returns whether a board's signature stands at segment.
bool SignatureAt(uint16_t segment);

}  // namespace qxfax::boardtsr
