/*
 * Writes test pages as TIFF files, and reads TIFF and PNG pages back through libtiff and libpng
 * into one form, the FaxPage, with rows packed eight dots to a byte. Ink counts and glyph
 * comparisons work on that form, so the same checks serve a fax file and a preview image; a
 * preview that shows each row twice can be halved first. The readers report trouble as a test
 * failure and still return a page or list, perhaps empty or partly blank, so callers have to check
 * its size before its dots. PNG dots are inverted on reading; TIFF bits stay as stored.
 */
#include "tests/pages/fax_pages.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

namespace qxfax::test {

// Parts of the area past the last row or dot add nothing: on a page of 100 rows, ten rows from row
// 95 count rows 95 to 99.
unsigned FaxPage::InkIn(unsigned first_row, unsigned rows_count, unsigned first_dot,
                        unsigned dots) const {
  unsigned ink = 0;
  for (unsigned r = first_row; r < first_row + rows_count && r < rows; ++r) {
    for (unsigned d = first_dot; d < first_dot + dots && d < width; ++d) ink += Dot(r, d);
  }
  return ink;
}

::testing::AssertionResult GlyphAt(const FaxPage& page, const pages::PageGeometry& g, const pages::Font& font,
                                   unsigned fine_row, unsigned dot, uint8_t code) {
  // fine_row counts rows of fine resolution whatever the page has, so at normal resolution both
  // place and height are halved: a 32-row cell at row 64 becomes 16 rows from row 32.
  bool normal = g.resolution == pages::Resolution::NORMAL;
  unsigned top = normal ? fine_row / 2 : fine_row;
  unsigned rows = normal ? g.cell_rows / 2 : g.cell_rows;
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned d = 0; d < g.cell_dots; ++d) {
      // A normal row stands for two fine ones and is ink when either is. At scale 3, row 1 covers
      // fine rows 2 and 3, which fall in glyph rows 0 and 1, so both have to be looked up.
      bool want = normal ? font.Dot(code, 2 * r / g.scale, d / g.scale) ||
                               font.Dot(code, (2 * r + 1) / g.scale, d / g.scale)
                         : font.Dot(code, r / g.scale, d / g.scale);
      if (page.Dot(top + r, dot + d) != want) {
        // The two differ here, so !want is what the page has.
        return ::testing::AssertionFailure() << "code " << int(code) << " at row " << fine_row
                                             << ", dot " << dot << ": its row " << r << ", dot "
                                             << d << " is " << !want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The same for the text cell at (line, column).
::testing::AssertionResult ShowsGlyph(const FaxPage& page, const pages::PageGeometry& g, const pages::Font& font,
                                      unsigned line, unsigned column, uint8_t code) {
  return GlyphAt(page, g, font, g.LineRow(line), g.ColumnDot(column), code);
}

::testing::AssertionResult WriteTestTiff(const std::string& path,
                                         const std::vector<TestPage>& pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return ::testing::AssertionFailure() << "libtiff cannot write " << path;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const TestPage& page = pages[p];
    // Finishes the page before this one; TIFFClose writes the last page's directory. So p is the
    // finished page's number counted from one, as in the row message below.
    if (p > 0 && !TIFFWriteDirectory(tiff)) {
      TIFFClose(tiff);
      return ::testing::AssertionFailure() << path << ": page " << p << "'s directory";
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.rows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits_per_sample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, page.fill_order);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.x_resolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.y_resolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, page.resolution_unit);
    // With 0 the whole page goes into one strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rows_per_strip ? page.rows_per_strip : page.rows);
    const unsigned bits = page.bits_per_sample;
    // Rounded up to whole bytes: 1728 dots take 216 bytes at one bit a dot and 1728 at eight.
    std::vector<uint8_t> row((page.width * bits + 7) / 8);
    for (unsigned r = 0; r < page.rows; ++r) {
      // The loops below only set bits, so the row before has to be cleared.
      std::fill(row.begin(), row.end(), 0);
      for (unsigned i = 0; i < (page.width + 7) / 8; ++i) {
        uint8_t dots = page.byte(r, i);
        // The byte's high bit is the leftmost dot; dots past the width are dropped.
        for (unsigned d = 0; d < 8 && i * 8 + d < page.width; ++d) {
          if (!((dots >> (7 - d)) & 1)) continue;
          for (unsigned b = 0; b < bits; ++b) {
            // An ink dot sets all the bits of its sample. Dot 11 (i = 1, d = 3) at one bit a dot
            // is bit 11, 0x10 in row[1]; at eight bits it is bits 88 to 95, all of row[11].
            std::size_t at = (static_cast<std::size_t>(i) * 8 + d) * bits + b;
            row[at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
          }
        }
      }
      if (TIFFWriteScanline(tiff, row.data(), r, 0) != 1) {
        TIFFClose(tiff);
        return ::testing::AssertionFailure() << path << ": row " << r << " of page " << p + 1;
      }
    }
  }
  TIFFClose(tiff);
  return ::testing::AssertionSuccess();
}

pages::Font CheckerboardFont() {
  pages::Font font;
  font.width = 8;
  font.height = 16;
  font.count = 128;
  font.rows.assign(std::size_t{font.count} * font.height, 0);
  // A glyph row is one byte, so 'Q', code 81, has bytes 1296 to 1311, and the other codes stay
  // blank. Neighbouring dots differ across and down, so a glyph one dot or row off shows. At scale
  // 1 on a normal page each pair of 0x55 and 0xAA merges into a solid 0xFF.
  for (unsigned row = 0; row < 16; ++row) font.rows['Q' * 16 + row] = row % 2 ? 0xAA : 0x55;
  return font;
}

std::vector<FaxPage> ReadTiffPages(const std::string& path) {
  std::vector<FaxPage> pages;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    ADD_FAILURE() << "libtiff cannot open " << path;
    return pages;
  }
  // TIFFOpen has already read the first directory, so the next is asked for only after a page is
  // done.
  do {
    FaxPage page;
    // A tag libtiff has no value for leaves its member as FaxPage sets it up.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.rows);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric);
    TIFFGetField(tif, TIFFTAG_FILLORDER, &page.fill_order);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &page.bits_per_sample);
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &page.group3_options);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &page.resolution_unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &page.x_resolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &page.y_resolution);
    TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page.page_number, &page.page_count);
    TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &page.subfile_type);
    std::size_t row_bytes = static_cast<std::size_t>(TIFFScanlineSize(tif));
    // Holds for one sample of one bit a dot; a 1728-dot page of eight bits has 1728 bytes a row,
    // not 216, and fails here.
    EXPECT_EQ(row_bytes, (page.width + 7) / 8);
    page.bits.resize(row_bytes * page.rows);
    for (unsigned row = 0; row < page.rows; ++row) {
      if (TIFFReadScanline(tif, page.bits.data() + row * row_bytes, row) < 0) {
        ADD_FAILURE() << "libtiff cannot decode row " << row << " of page " << pages.size() + 1
                      << " of " << path;
        // The rows left stay zero from the resize, and the page is still added, so later pages
        // keep their numbers.
        break;
      }
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tif) == 1);
  TIFFClose(tif);
  return pages;
}

namespace {

// Reads the rows; libpng leaves by longjmp, so nothing here has a destructor.
bool ReadRows(png_structp png, png_infop info, FILE* file, FaxPage* page, png_bytep* rows_out,
              std::size_t row_count) {
  // An error in a libpng call below comes back here with a value other than 0. The caller frees
  // everything, after a failure as after success.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_bit_depth(png, info) != 1 || png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY) {
    return false;
  }
  page->width = png_get_image_width(png, info);
  page->rows = png_get_image_height(png, info);
  png_uint_32 x_per_metre = 0, y_per_metre = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x_per_metre, &y_per_metre, &unit) != 0 &&
      unit == PNG_RESOLUTION_METER) {
    // From dots per metre to dots per inch: 8031 becomes about 203.99. Without the chunk, or with
    // its unit unknown, the members keep what they had.
    page->x_resolution = static_cast<float>(x_per_metre * 0.0254);
    page->y_resolution = static_cast<float>(y_per_metre * 0.0254);
  }
  // png_read_image writes through one pointer for each row of the image and rows_out has row_count
  // of them, so this has to come before it.
  if (page->rows > row_count) return false;
  // A PNG grey dot of 0 is black: invert, so that 1 is ink as on the fax.
  png_set_invert_mono(png);
  // Makes the inversion count, so it comes after that is set and before the rows are read.
  png_read_update_info(png, info);
  png_read_image(png, rows_out);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

// Undoes the doubling of a page that shows each row twice, and fails the test at the first pair
// that differs. 2200 rows become 1100, row 3 from rows 6 and 7. Only rows and bits change; the
// resolutions stay as the page had them.
std::optional<FaxPage> UndoubleRows(const FaxPage& page) {
  std::size_t row_bytes = (page.width + 7) / 8;
  if (page.rows % 2 != 0) {
    ADD_FAILURE() << "an odd number of rows, " << page.rows << ", cannot be rows twice each";
    return std::nullopt;
  }
  FaxPage half = page;
  half.rows = page.rows / 2;
  half.bits.resize(half.rows * row_bytes);
  for (unsigned r = 0; r < half.rows; ++r) {
    auto even = page.bits.begin() + static_cast<std::ptrdiff_t>(2 * r * row_bytes);
    auto odd = even + static_cast<std::ptrdiff_t>(row_bytes);
    // odd is both the end of the first row and the start of the second.
    if (!std::equal(even, odd, odd)) {
      ADD_FAILURE() << "rows " << 2 * r << " and " << 2 * r + 1 << " differ";
      return std::nullopt;
    }
    std::copy(even, odd, half.bits.begin() + static_cast<std::ptrdiff_t>(r * row_bytes));
  }
  return half;
}

FaxPage ReadPngPage(const std::string& path) {
  FaxPage page;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return page;
  }
  // Room for the longest preview there is: a received page of 8192 rows
  // at normal resolution, each row twice.
  constexpr std::size_t MOST_ROWS = 16384, ROW_BYTES = 1728 / 8;
  std::vector<uint8_t> bits(MOST_ROWS * ROW_BYTES);
  std::vector<png_bytep> rows(MOST_ROWS);
  // libpng writes through these pointers, so the rows land in bits one after the other, 216 bytes
  // apart.
  for (std::size_t r = 0; r < MOST_ROWS; ++r) rows[r] = bits.data() + r * ROW_BYTES;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = ReadRows(png, info, file, &page, rows.data(), MOST_ROWS);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok || page.width != 1728) {
    ADD_FAILURE() << path << " is not a 1-bit grey page 1728 dots wide";
    // ReadRows may have filled in part of page before it failed, so a fresh one is returned.
    return FaxPage{};
  }
  // Cuts off the unused room, leaving 216 bytes for each row read.
  bits.resize(page.rows * ROW_BYTES);
  page.bits = std::move(bits);
  return page;
}

}  // namespace qxfax::test
