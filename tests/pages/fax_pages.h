// Fax pages read back the way other fax software reads them: every TIFF
// page decoded by libtiff with its tags, a PNG decoded by libpng, so that a
// test looks at dots, not at our own writer's bytes.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pages/font.h"
#include "pages/geometry.h"

namespace qxfax::test {

struct FaxPage {
  unsigned width = 0;
  unsigned rows = 0;
  std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, 1 is ink, msb leftmost

  bool Dot(unsigned row, unsigned dot) const {
    return (bits[row * ((width + 7) / 8) + dot / 8] >> (7 - dot % 8)) & 1;
  }
  // The number of ink dots in rows [first_row, first_row + rows_count) and
  // dots [first_dot, first_dot + dots).
  unsigned InkIn(unsigned first_row, unsigned rows_count, unsigned first_dot, unsigned dots) const;

  // The tags of a TIFF page, as libtiff gives them.
  uint16_t compression = 0;
  uint16_t photometric = 0;
  uint16_t fill_order = 0;
  uint16_t bits_per_sample = 0;
  uint32_t group3_options = 0xFFFFFFFF;
  uint16_t resolution_unit = 0;
  float x_resolution = 0;
  float y_resolution = 0;
  uint16_t page_number = 0xFFFF;  // from 0, as TIFF counts
  uint16_t page_count = 0;
  uint32_t subfile_type = 0;
};

// A page a test hands in, as other fax software writes one: width x rows
// dots, byte i of row r from byte(r, i) (1 is ink, msb leftmost), coded
// and filed as the fields say.
struct TestPage {
  unsigned width = 1728;
  unsigned rows = 0;
  std::function<uint8_t(unsigned row, unsigned byte)> byte;
  uint16_t compression = COMPRESSION_CCITTFAX4;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t fill_order = FILLORDER_LSB2MSB;
  uint16_t bits_per_sample = 1;  // each dot as that many bits, all set for ink
  float x_resolution = 204;
  float y_resolution = 196;
  uint16_t resolution_unit = RESUNIT_INCH;
  unsigned rows_per_strip = 0;  // 0: one strip
};

// Writes pages into one TIFF at path, one directory each. Returns whether
// libtiff took every field and row, and if not, what it refused.
::testing::AssertionResult WriteTestTiff(const std::string& path,
                                         const std::vector<TestPage>& pages);

// Whether the glyph of code in font stands on page exactly, its top left at
// (fine_row, dot) as geometry lays pages out: each font dot as scale x scale
// dots at fine resolution, and at normal each two fine rows as one.
::testing::AssertionResult GlyphAt(const FaxPage& page, const pages::PageGeometry& geometry,
                                   const pages::Font& font, unsigned fine_row, unsigned dot,
                                   uint8_t code);
// The same for the text cell at (line, column).
::testing::AssertionResult ShowsGlyph(const FaxPage& page, const pages::PageGeometry& geometry,
                                      const pages::Font& font, unsigned line, unsigned column,
                                      uint8_t code);

// A board font of 128 glyphs of 8 x 16, blank but for Q, a checkerboard:
// set on a page at twice its size, a dot out of place shows.
pages::Font CheckerboardFont();

// Every page of the TIFF at path; empty, with a test failure, when libtiff
// cannot read it.
std::vector<FaxPage> ReadTiffPages(const std::string& path);

// The PNG at path as 1-bit dots, 1 is ink (black); width 0, with a test
// failure, when it is not a 1-bit grey PNG libpng can read. Its pHYs, if
// any, as dots per inch in x_resolution and y_resolution.
FaxPage ReadPngPage(const std::string& path);

// page with each two rows as one, as a normal-resolution PNG shows each
// fax row twice; nothing, with a test failure, when a pair is not one row
// twice.
std::optional<FaxPage> UndoubleRows(const FaxPage& page);

}  // namespace qxfax::test
