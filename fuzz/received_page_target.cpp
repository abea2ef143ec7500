// The received-page path: the file of a call's pages, as SpanDSP leaves it
// for the board, read by libtiff and each page copied out into a TIFF
// Class F file of its own. The routine has no public header of its own
// (it is t30's inside), so the target reaches it as the session does.
// Assumes nothing of the bytes. Never: a crash, a copy left behind after a
// copy that failed, a copy libtiff cannot read back row by row, or a copy
// with more rows (or other dimensions) than the page it came from gave.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/scratch_folder.h"
#include "t30/private/page_copy.h"

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct Dimensions {
  uint32_t width = 0, rows = 0;
};

// Returns the dimensions page index of the TIFF at path says it has, or
// nothing when libtiff cannot reach the page.
std::optional<Dimensions> PageDimensions(const std::string& path, unsigned index) {
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
  if (!tif || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(index))) return std::nullopt;
  Dimensions d;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &d.width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &d.rows);
  return d;
}

// Returns whether every row of the copy at path decodes.
bool ReadsBack(const std::string& path, const Dimensions& page) {
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) return false;
  Dimensions copy;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &copy.width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &copy.rows);
  if (copy.width != page.width || copy.rows != page.rows) return false;
  std::vector<uint8_t> row(TIFFScanlineSize(tif.get()));
  for (uint32_t r = 0; r < copy.rows; ++r) {
    if (TIFFReadScanline(tif.get(), row.data(), r, 0) < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // libtiff's complaints about broken files are what the input is for.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  qxfax::fuzz::ScratchFolder scratch;
  const std::string& folder = scratch.Path();
  std::string call_file = folder + "/.receiving-call.tif";
  {
    int fd = open(call_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    close(fd);
  }
  // The first page and the second, as a call of two pages has them.
  for (unsigned index = 0; index < 2; ++index) {
    std::string page_file = folder + "/page-00" + std::to_string(index + 1) + ".tif";
    std::string error;
    bool copied = qxfax::t30::CopyTiffPage(call_file, index, page_file, "", error);
    if (!copied) {
      FUZZ_CHECK(!error.empty());
      FUZZ_CHECK(access(page_file.c_str(), F_OK) != 0);
      continue;
    }
    auto page = PageDimensions(call_file, index);
    FUZZ_CHECK(page.has_value());
    FUZZ_CHECK(ReadsBack(page_file, *page));
  }
  return 0;
}
