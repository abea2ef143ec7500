// Fax pages as dots for the interop tests: a pattern of our own set into a
// TIFF Class F file of one or more pages, and any fax TIFF read back row by
// row with libtiff, as other fax software reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qxfax::test {

constexpr unsigned FAX_WIDTH = 1728;

struct Bitmap {
  unsigned width = FAX_WIDTH;
  unsigned rows = 0;
  std::vector<uint8_t> bits;  // rows of width / 8 bytes, 1 is ink, msb leftmost

  std::vector<uint8_t> Row(unsigned row) const {
    auto first = bits.begin() + row * (width / 8);
    return {first, first + width / 8};
  }
};

// Returns page number (from 1) of a pattern of rows rows: bars, a slant and
// blocks whose places depend on the number, so no two pages are alike.
Bitmap PatternPage(unsigned number, unsigned rows);
// Writes pages as one T.4 1-D TIFF at fine resolution; false with error.
bool WriteTiff(const std::string& path, const std::vector<Bitmap>& pages, std::string& error);
// Returns every page of the TIFF at path; empty, with error, when libtiff
// cannot read it.
std::vector<Bitmap> ReadTiff(const std::string& path, std::string& error);

// Whether every row of sent stands in got from row offset on; with
// exact, got must hold nothing else.
::testing::AssertionResult SameRows(const Bitmap& got, const Bitmap& sent, unsigned offset,
                                    bool exact);

}  // namespace qxfax::test
