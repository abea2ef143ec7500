#include "t30/private/page_copy.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qxfax::t30 {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

bool CopyRows(TIFF* in, TIFF* out, uint32_t rows, std::string& error) {
  std::vector<uint8_t> row(TIFFScanlineSize(in));
  for (uint32_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(in, row.data(), r, 0) < 0) {
      error = "row " + std::to_string(r) + " of the received page cannot be read";
      return false;
    }
    if (TIFFWriteScanline(out, row.data(), r, 0) < 0) {
      error = "row " + std::to_string(r) + " cannot be written";
      return false;
    }
  }
  return true;
}

}  // namespace

bool CopyTiffPage(const std::string& from, unsigned index, const std::string& to,
                  const std::string& sender, std::string& error) {
  TiffFile in(TIFFOpen(from.c_str(), "r"));
  if (!in || !TIFFSetDirectory(in.get(), static_cast<tdir_t>(index))) {
    error = "page " + std::to_string(index + 1) + " is not in " + from;
    return false;
  }
  uint32_t width = 0, rows = 0;
  float x_resolution = 204, y_resolution = 196;
  uint16_t unit = RESUNIT_INCH, photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &rows);
  TIFFGetField(in.get(), TIFFTAG_XRESOLUTION, &x_resolution);
  TIFFGetField(in.get(), TIFFTAG_YRESOLUTION, &y_resolution);
  TIFFGetField(in.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(in.get(), TIFFTAG_PHOTOMETRIC, &photometric);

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
  TIFFSetField(out.get(), TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(out.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(out.get(), TIFFTAG_FAXMODE, FAXMODE_CLASSF);
  TIFFSetField(out.get(), TIFFTAG_GROUP3OPTIONS, 0);
  TIFFSetField(out.get(), TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(out.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, rows);
  TIFFSetField(out.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(out.get(), TIFFTAG_XRESOLUTION, x_resolution);
  TIFFSetField(out.get(), TIFFTAG_YRESOLUTION, y_resolution);
  TIFFSetField(out.get(), TIFFTAG_RESOLUTIONUNIT, unit);
  TIFFSetField(out.get(), TIFFTAG_PAGENUMBER, 0, 1);
  TIFFSetField(out.get(), TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_CLEAN);
  if (!sender.empty()) TIFFSetField(out.get(), TIFFTAG_IMAGEDESCRIPTION, sender.c_str());
  bool copied = CopyRows(in.get(), out.get(), rows, error);
  // TIFFClose writes the directory; a short disk shows only there.
  if (copied && !TIFFWriteDirectory(out.get())) {
    error = to + ": the page's directory cannot be written";
    copied = false;
  }
  out.reset();
  if (!copied) unlink(to.c_str());
  return copied;
}

}  // namespace qxfax::t30
