// The code tables of one-dimensional Group 3 coding (T.4 modified Huffman):
// a row is runs of white and black dots, white first, each run a make-up
// code for its multiple of 64 (when it has one) then a terminating code for
// the rest, from 0 to 63. A fax row is 1728 dots, so the longest make-up a
// page needs is 1728; the make-ups past it, shared by both colours, never
// occur and are left out.
#pragma once

#include <cstdint>

namespace qxfax::pages {

// One code: its bits, the first sent the most significant, and how many.
struct MhCode {
  uint16_t bits = 0;
  uint8_t length = 0;
};

constexpr unsigned MH_TERMINATING = 64;   // runs 0 to 63
constexpr unsigned MH_MAKEUP = 27;        // runs 64, 128, ... 1728
constexpr unsigned MH_MAKEUP_STEP = 64;
constexpr unsigned MH_LONGEST_RUN = MH_MAKEUP * MH_MAKEUP_STEP + MH_TERMINATING - 1;
// The end of line, 000000000001, that starts every row.
constexpr MhCode MH_EOL{0x001, 12};

// Returns the terminating code of run (0 to 63) for white or black.
MhCode MhTerminating(bool black, unsigned run);
// Returns the make-up code of run, a multiple of 64 from 64 to 1728.
MhCode MhMakeup(bool black, unsigned run);

}  // namespace qxfax::pages
