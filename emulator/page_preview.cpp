#include "emulator/page_preview.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "pages/page_image.h"
#include "pages/png_page.h"

namespace qxfax::emulator {

namespace {

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff's complaints about a far end's odd tags would go to standard
// error from the board's thread; what matters comes back as a failed read.
// The handlers are this file's own, not the process's, which other threads
// set pages with at the same time.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Returns the TIFF at path opened for reading, quietly, or nullptr.
std::unique_ptr<TIFF, TiffCloser> OpenTiff(const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(path.c_str(), "r", options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace

unsigned TiffPageCount(const std::string& path) {
  auto tiff = OpenTiff(path);
  return tiff ? TIFFNumberOfDirectories(tiff.get()) : 0;
}

bool WritePreview(const std::string& tiff_path, const std::string& png_path, std::string& error) {
  auto tiff = OpenTiff(tiff_path);
  if (!tiff) {
    error = tiff_path + " is no TIFF libtiff reads";
    return false;
  }
  uint32_t width = 0, rows = 0;
  uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
  float y_resolution = 196;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y_resolution);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  if (bits != 1 || width == 0 || rows == 0 || rows > MOST_PREVIEW_ROWS) {
    error = tiff_path + " is no fax page (" + std::to_string(width) + " x " +
            std::to_string(rows) + " dots, " + std::to_string(bits) + " bits a dot)";
    return false;
  }
  // Fine is 196 lines an inch, 7.7 a millimetre; normal half that.
  double per_inch = unit == RESUNIT_CENTIMETER ? y_resolution * 2.54 : y_resolution;
  pages::Resolution resolution = per_inch > 150 ? pages::Resolution::FINE : pages::Resolution::NORMAL;

  pages::PageImage page(rows);
  std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff.get())));
  std::size_t keep = std::min<std::size_t>(row.size(), pages::PAGE_BYTES);
  for (uint32_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(tiff.get(), row.data(), r, 0) < 0) {
      error = tiff_path + ": row " + std::to_string(r) + " cannot be decoded";
      return false;
    }
    uint8_t* dots = page.Row(r);
    for (std::size_t i = 0; i < keep; ++i) {
      dots[i] = photometric == PHOTOMETRIC_MINISBLACK ? static_cast<uint8_t>(~row[i]) : row[i];
    }
    // A page narrower than 1728 dots by a part of a byte: the rest is paper.
    if (width < pages::PAGE_DOTS && keep > 0 && width % 8 != 0) {
      dots[keep - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    }
  }

  int fd = open(png_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot make " + png_path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = pages::WritePng(fd, page, resolution, error);
  if (close(fd) != 0 && ok) {
    error = "cannot write " + png_path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(png_path.c_str());
  return ok;
}

}  // namespace qxfax::emulator
