#include "pages/fax_page_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qxfax::pages {

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// The fields of the page read, with libtiff's defaults where it has none
// and a fax page's where libtiff has none either.
struct PageFields {
  uint32_t width = 0;
  uint32_t rows = 0;
  uint16_t bits = 1;
  uint16_t samples = 1;
  float x_resolution = 204;
  float y_resolution = 196;
  uint16_t unit = RESUNIT_INCH;
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
};

PageFields ReadFields(TIFF* in) {
  PageFields page;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &page.rows);
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &page.bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
  TIFFGetField(in, TIFFTAG_XRESOLUTION, &page.x_resolution);
  TIFFGetField(in, TIFFTAG_YRESOLUTION, &page.y_resolution);
  TIFFGetField(in, TIFFTAG_RESOLUTIONUNIT, &page.unit);
  TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &page.photometric);
  return page;
}

// Returns whether page is one a fax line could have carried.
bool IsFaxPage(const PageFields& page) {
  return page.bits == 1 && page.samples == 1 && page.width != 0 && page.width <= MOST_FAX_DOTS &&
         page.rows != 0 && page.rows <= MOST_FAX_ROWS;
}

// Decoded and coded again: the call may have used 2-D coding or T.6, and
// the page is handed on as Modified Huffman whatever came. Returns whether
// every row went over; error says which did not.
bool CopyRows(TIFF* in, TIFF* out, uint32_t rows, const std::string& page, const std::string& to,
              std::string& error) {
  std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(in)));
  if (row.empty()) {
    error = page + " has no rows libtiff can read";
    return false;
  }
  for (uint32_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(in, row.data(), r, 0) < 0) {
      error = page + ": row " + std::to_string(r) + " cannot be read";
      return false;
    }
    if (TIFFWriteScanline(out, row.data(), r, 0) < 0) {
      error = to + ": row " + std::to_string(r) + " cannot be written";
      return false;
    }
  }
  return true;
}

}  // namespace

void SetClassFCoding(TIFF* tif, uint32_t width, uint32_t rows, uint16_t photometric) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  // Class F: the pages end without the six EOLs of an RTC, which belongs
  // on the line, not in the file.
  TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
  // Bit 0 clear: one-dimensional coding; no fill bits before the EOLs.
  TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
}

bool CopyFaxPage(TIFF* in, const std::string& to, const FaxPageCopy& how, std::string& error) {
  PageFields page = ReadFields(in);
  if (how.check_fax_page && !IsFaxPage(page)) {
    error = how.page + " is no fax page (" + std::to_string(page.width) + " x " +
            std::to_string(page.rows) + " dots, " + std::to_string(page.bits) + " bits)";
    return false;
  }
  // HylaFAX files its pages in centimetres when the far end's did.
  if (how.in_inches && page.unit == RESUNIT_CENTIMETER) {
    page.x_resolution *= 2.54f;
    page.y_resolution *= 2.54f;
    page.unit = RESUNIT_INCH;
  }

  int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = to + ": " + std::strerror(errno);
    return false;
  }
  TiffFile out(TIFFFdOpen(fd, to.c_str(), "w"));
  if (!out) {
    close(fd);
    unlink(to.c_str());
    error = to + ": libtiff cannot write it";
    return false;
  }
  TIFF* o = out.get();
  TIFFSetField(o, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  SetClassFCoding(o, page.width, page.rows, page.photometric);
  TIFFSetField(o, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(o, TIFFTAG_XRESOLUTION, page.x_resolution);
  TIFFSetField(o, TIFFTAG_YRESOLUTION, page.y_resolution);
  TIFFSetField(o, TIFFTAG_RESOLUTIONUNIT, page.unit);
  TIFFSetField(o, TIFFTAG_PAGENUMBER, 0, 1);
  TIFFSetField(o, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
  if (!how.sender.empty()) TIFFSetField(o, TIFFTAG_IMAGEDESCRIPTION, how.sender.c_str());

  bool written = CopyRows(in, o, page.rows, how.page, to, error);
  // The directory is written here; a full disk shows only now.
  if (written && !TIFFWriteDirectory(o)) {
    error = to + ": the page's directory cannot be written";
    written = false;
  }
  out.reset();
  if (!written) unlink(to.c_str());
  return written;
}

}  // namespace qxfax::pages
