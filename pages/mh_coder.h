// A page coded as one Group 3 strip, one-dimensional (T.4 MH), bit for bit
// as libtiff codes it in TIFF Class F with Group 3 options 0: every row
// starts with an EOL, no fill bits before it, the rows follow each other
// without regard to bytes, the last byte padded with 0 bits, no RTC.
//
// The coder finds each run by whole 64-bit words of the row rather than
// dot by dot, and writes each run's make-up and terminating codes at once:
// what a page costs follows from its runs, not its dots.
#pragma once

#include <cstdint>
#include <vector>

#include "pages/page_image.h"

namespace qxfax::pages {

// Returns page coded as one Group 3 strip.
std::vector<uint8_t> EncodePage(const PageImage& page);

}  // namespace qxfax::pages
