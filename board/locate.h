// Finding the board's window by its signature.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace qxfax::board {

// The scan's candidates: the segments 0x8000, 0x8080, ... 0xEF80, one window
// (0x80 paragraphs, 2048 bytes) apart.
constexpr uint16_t SCAN_START = 0x7F80;
constexpr uint16_t SCAN_STEP = 0x80;
constexpr uint16_t SCAN_END = 0xF000;

// Returns the lowest candidate segment above start (0: the default scan)
// whose first five bytes are "VESTO", or 0 when there is none. Reads only
// the signature bytes and writes nothing.
uint16_t LocateBoard(platform::PhysicalMemory& memory, uint16_t start);

}  // namespace qxfax::board
