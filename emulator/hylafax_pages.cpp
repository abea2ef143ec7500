#include "emulator/hylafax_pages.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qxfax::emulator {

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// A fax page is 1728 dots wide at most for A4 (2432 for A3), and a long
// page in fine is a few thousand rows; this is well past both.
constexpr uint32_t MOST_DOTS = 4864;
constexpr uint32_t MOST_ROWS = 65535;

// Writes the page in's current directory holds as a page of its own at to.
// Returns whether it is there whole; when not, error says why and to is gone.
bool WritePage(TIFF* in, unsigned index, const std::string& to, std::string& error) {
  uint32_t width = 0, rows = 0;
  uint16_t bits = 1, samples = 1;
  float x_resolution = 204, y_resolution = 196;
  uint16_t unit = RESUNIT_INCH, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(in, TIFFTAG_XRESOLUTION, &x_resolution);
  TIFFGetField(in, TIFFTAG_YRESOLUTION, &y_resolution);
  TIFFGetField(in, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(in, TIFFTAG_PHOTOMETRIC, &photometric);
  const std::string page = "page " + std::to_string(index + 1);
  if (bits != 1 || samples != 1 || width == 0 || width > MOST_DOTS || rows == 0 ||
      rows > MOST_ROWS) {
    error = page + " is no fax page (" + std::to_string(width) + " x " + std::to_string(rows) +
            " dots, " + std::to_string(bits) + " bits)";
    return false;
  }
  // HylaFAX files its pages in centimetres when the far end's did.
  if (unit == RESUNIT_CENTIMETER) {
    x_resolution *= 2.54f;
    y_resolution *= 2.54f;
    unit = RESUNIT_INCH;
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
  TIFFSetField(o, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(o, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(o, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(o, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
  TIFFSetField(o, TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(o, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(o, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(o, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(o, TIFFTAG_XRESOLUTION, x_resolution);
  TIFFSetField(o, TIFFTAG_YRESOLUTION, y_resolution);
  TIFFSetField(o, TIFFTAG_RESOLUTIONUNIT, unit);
  TIFFSetField(o, TIFFTAG_PAGENUMBER, 0, 1);
  TIFFSetField(o, TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);

  // Decoded and coded again: the call may have used 2-D coding or T.6,
  // and the program is handed Modified Huffman whatever came.
  std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(in)));
  bool written = !row.empty();
  if (!written) error = page + " has no rows libtiff can read";
  for (uint32_t r = 0; r < rows && written; ++r) {
    if (TIFFReadScanline(in, row.data(), r, 0) < 0) {
      error = page + ": row " + std::to_string(r) + " cannot be read";
      written = false;
    } else if (TIFFWriteScanline(o, row.data(), r, 0) < 0) {
      error = to + ": row " + std::to_string(r) + " cannot be written";
      written = false;
    }
  }
  // The directory is written here; a full disk shows only now.
  if (written && !TIFFWriteDirectory(o)) {
    error = to + ": the page's directory cannot be written";
    written = false;
  }
  out.reset();
  if (!written) unlink(to.c_str());
  return written;
}

// libtiff's complaints about HylaFAX's own tags would go to standard
// error from the line's thread; what matters comes back as a failed read.
// The handlers are this file's own, not the process's, which other threads
// set pages with at the same time.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TiffFile OpenQuietly(const std::string& path, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
  TiffFile tiff(TIFFOpenExt(path.c_str(), mode, options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace

std::optional<std::vector<std::string>> SplitReceivedPages(const std::string& from,
                                                           const std::string& folder,
                                                           std::string& error) {
  std::vector<std::string> files;
  bool good = true;
  TiffFile in = OpenQuietly(from, "r");
  if (!in) {
    error = from + " is no TIFF libtiff can read";
    good = false;
  }
  for (unsigned index = 0; good; ++index) {
    if (index == MOST_RECEIVED_PAGES) {
      error = "more than " + std::to_string(MOST_RECEIVED_PAGES) + " pages";
      good = false;
      break;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/page-%03u.tif", index + 1);
    std::string to = folder + name;
    good = WritePage(in.get(), index, to, error);
    if (good) files.push_back(to);
    if (!TIFFReadDirectory(in.get())) break;
  }
  if (!good) {
    for (const auto& file : files) unlink(file.c_str());
    return std::nullopt;
  }
  return files;
}

}  // namespace qxfax::emulator
