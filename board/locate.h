// Finding the board's window by its signature.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace qxfax::board {

// The segments a board's window may lie at: 0x8000, 0x8080, ... 0xEF80, one
// window (0x80 paragraphs, 2048 bytes) apart, below BOARD_SEGMENT_END.
constexpr uint16_t BOARD_SEGMENT_FIRST = 0x8000;
constexpr uint16_t BOARD_SEGMENT_STEP = 0x80;
constexpr uint16_t BOARD_SEGMENT_END = 0xF000;

// How many there are.
constexpr uint16_t BOARD_SEGMENT_COUNT = (BOARD_SEGMENT_END - BOARD_SEGMENT_FIRST) /
                                         BOARD_SEGMENT_STEP;

// Returns whether segment is one of them.
constexpr bool IsBoardSegment(uint16_t segment) {
  return segment >= BOARD_SEGMENT_FIRST && segment < BOARD_SEGMENT_END &&
         segment % BOARD_SEGMENT_STEP == 0;
}

// Where a board lies unless it is told otherwise: faxboard's --segment,
// boardtsr's and relay.com's /SEG:.
constexpr uint16_t DEFAULT_SEGMENT = 0xD000;
static_assert(IsBoardSegment(DEFAULT_SEGMENT));

// Returns the lowest candidate segment above start (0: the default scan)
// whose first five bytes are "VESTO", or 0 when there is none. Reads only
// the signature bytes and writes nothing.
uint16_t LocateBoard(platform::PhysicalMemory& memory, uint16_t start);

}  // namespace qxfax::board
