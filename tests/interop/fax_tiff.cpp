/*
 * Draws test pages as 1-bit bitmaps, stores them as fax TIFFs through libtiff, reads TIFFs back
 * and compares rows. PatternPage makes the bitmaps that WriteTiff encodes; ReadTiff turns a file
 * back into the same form, with ink as 1, so that SameRows can compare bytes directly. TiffGuard
 * closes the file on each way out of the reader and writer, early errors included.
 */
#include "tests/interop/fax_tiff.h"

#include <tiffio.h>

namespace qxfax::test {
namespace {

// Dot 10 is in byte 1 of its row, under the mask 0x80 >> 2 = 0x20. The bit is ORed in, so shapes
// may overlap. Row and dot must lie inside the page.
void Ink(Bitmap& page, unsigned row, unsigned dot) {
  page.bits[row * (page.width / 8) + dot / 8] |= static_cast<uint8_t>(0x80 >> (dot % 8));
}

// Closes a TIFF when it goes out of scope.
struct TiffGuard {
  TIFF* tiff;
  ~TiffGuard() {
    if (tiff) TIFFClose(tiff);
  }
};

}  // namespace

Bitmap PatternPage(unsigned number, unsigned rows) {
  Bitmap page;
  page.rows = rows;
  page.bits.assign(rows * page.width / 8, 0);
  for (unsigned row = 0; row < rows; ++row) {
    // A slant two dots wide, starting further right on each page.
    unsigned slant = (row * 3 + number * 211) % (page.width - 2);
    // The remainder by width - 2 keeps the slant at 1725 or less on a 1728-dot page, so its second
    // dot also fits. In row 0 it starts at dot 211 on page 1 and at 422 on page 2.
    Ink(page, row, slant);
    Ink(page, row, slant + 1);
    // Bars whose pitch is the page's.
    if (row % 64 < 24)
      for (unsigned dot = 0; dot < page.width; ++dot)
        if (dot / (6 + 4 * number) % 3 == 0) Ink(page, row, dot);
    // A block per band, its place and size set by the page and the band.
    unsigned band = row / 64;
    // On page 1, band 1 starts at 97 + 331 = 428 and is 49 dots wide. Nothing clips the right
    // edge: a 600-row page ends in band 9, so the edge is at most 1399 + 40 + 81 = 1520, but a
    // much taller page could run past the width.
    unsigned left = (band * 97 + number * 331) % 1400;
    if (row % 64 >= 32 && row % 64 < 32 + 8 * number)
      for (unsigned dot = left; dot < left + 40 + band * 9; ++dot) Ink(page, row, dot);
  }
  return page;
}

bool WriteTiff(const std::string& path, const std::vector<Bitmap>& pages, std::string& error) {
  TiffGuard out{TIFFOpen(path.c_str(), "w")};
  if (!out.tiff) {
    error = "libtiff cannot write " + path;
    return false;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // TIFFWriteDirectory below starts an empty directory, so each page needs all its tags set
    // again.
    const Bitmap& page = pages[i];
    TIFFSetField(out.tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(out.tiff, TIFFTAG_IMAGELENGTH, page.rows);
    TIFFSetField(out.tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out.tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // The compression has to come before the next two tags, which libtiff knows only once the fax
    // codec is chosen.
    TIFFSetField(out.tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(out.tiff, TIFFTAG_GROUP3OPTIONS, 0);  // 1-D, no fill bits
    TIFFSetField(out.tiff, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
    // With 0 as white, our rows, where 1 is ink, go in unchanged.
    TIFFSetField(out.tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out.tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(out.tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out.tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(out.tiff, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(out.tiff, TIFFTAG_YRESOLUTION, 196.0f);
    // The whole page is a single strip.
    TIFFSetField(out.tiff, TIFFTAG_ROWSPERSTRIP, page.rows);
    TIFFSetField(out.tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(out.tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(i),
                 static_cast<uint16_t>(pages.size()));
    for (unsigned row = 0; row < page.rows; ++row) {
      auto line = page.Row(row);
      if (TIFFWriteScanline(out.tiff, line.data(), row, 0) < 0) {
        error = "libtiff cannot write a row of " + path;
        return false;
      }
    }
    if (!TIFFWriteDirectory(out.tiff)) {
      error = "libtiff cannot finish a page of " + path;
      return false;
    }
  }
  return true;
}

std::vector<Bitmap> ReadTiff(const std::string& path, std::string& error) {
  TiffGuard in{TIFFOpen(path.c_str(), "r")};
  if (!in.tiff) {
    error = "libtiff cannot read " + path;
    return {};
  }
  std::vector<Bitmap> pages;
  // TIFFOpen has already read the first directory, so the page is handled before moving on to the
  // next.
  do {
    uint32_t width = 0, rows = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(in.tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(in.tiff, TIFFTAG_IMAGELENGTH, &rows);
    TIFFGetField(in.tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // A 1728-dot page must have rows of 216 bytes. One with 8 bits a dot would have 1728, and is
    // refused before its rows could overrun the bitmap. An error on a later page also drops the
    // pages already read.
    if (width == 0 || width % 8 != 0 || static_cast<tmsize_t>(width / 8) != TIFFScanlineSize(in.tiff)) {
      error = path + " is not a 1-bit page of whole bytes";
      return {};
    }
    Bitmap page;
    page.width = width;
    page.rows = rows;
    page.bits.assign(static_cast<std::size_t>(rows) * width / 8, 0);
    for (uint32_t row = 0; row < rows; ++row) {
      if (TIFFReadScanline(in.tiff, page.bits.data() + row * (width / 8), row, 0) < 0) {
        error = "libtiff cannot decode row " + std::to_string(row) + " of " + path;
        return {};
      }
    }
    // Ink is 1 in our bitmaps whichever way the file says black.
    if (photometric == PHOTOMETRIC_MINISBLACK)
      for (auto& byte : page.bits) byte = static_cast<uint8_t>(~byte);
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(in.tiff));
  return pages;
}

::testing::AssertionResult SameRows(const Bitmap& got, const Bitmap& sent, unsigned offset, bool exact) {
  // With 600 rows sent and an offset of 20, got needs at least 620 rows, or exactly 620 when exact
  // is set. Checking this first keeps the row reads below inside got.
  if (got.width != sent.width || got.rows < sent.rows + offset || (exact && got.rows != sent.rows + offset))
    return ::testing::AssertionFailure() << "the page is " << got.width << " x " << got.rows
                                         << ", not " << sent.width << " x " << sent.rows + offset
                                         << (exact ? "" : " or longer");
  // The row reported is counted in sent, so in got it is offset rows further down. Rows above the
  // offset are not compared.
  for (unsigned row = 0; row < sent.rows; ++row)
    if (got.Row(row + offset) != sent.Row(row))
      return ::testing::AssertionFailure() << "row " << row << " differs";
  return ::testing::AssertionSuccess();
}


}  // namespace qxfax::test
