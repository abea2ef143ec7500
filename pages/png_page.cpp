#include "pages/png_page.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace qxfax::pages {

namespace {

constexpr double METRES_PER_INCH = 0.0254;

// What the callbacks share with WritePng; plain data, since libpng leaves
// its error callback by longjmp and skips every destructor on the way.
struct Sink {
  int fd;
  char message[256];
};

void OnError(png_structp png, png_const_charp text) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  if (sink->message[0] == '\0') std::snprintf(sink->message, sizeof sink->message, "libpng: %s", text);
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  while (length > 0) {
    ssize_t n = write(sink->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::snprintf(sink->message, sizeof sink->message, "%s",
                    n < 0 ? std::strerror(errno) : "nothing written");
      png_error(png, sink->message);
    }
    data += n;
    length -= static_cast<png_size_t>(n);
  }
}
void OnFlush(png_structp) {}

// Everything libpng may leave by longjmp happens in here, where no object
// has a destructor. Returns whether the whole page was written.
bool WriteRows(png_structp png, png_infop info, const PageImage& page, png_uint_32 x_per_metre,
               png_uint_32 y_per_metre) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, png_get_error_ptr(png), OnWrite, OnFlush);
  png_set_IHDR(png, info, PAGE_DOTS, page.Rows(), 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, x_per_metre, y_per_metre, PNG_RESOLUTION_METER);
  // A preview is made once and looked at now and then: cheap to make beats
  // small. Each row less the one above is mostly 0s, where the glyphs'
  // strokes go on down, and zlib's run-length matching codes those runs
  // at a fraction of the cost of its default search, in files within
  // twice the size it would make.
  png_set_filter(png, 0, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  // A PNG grey dot of 0 is black, a fax dot of 1 is ink.
  png_set_invert_mono(png);
  for (unsigned row = 0; row < page.Rows(); ++row) {
    png_write_row(png, page.Row(row));
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool WritePng(int fd, const PageImage& page, Resolution resolution, std::string& error) {
  Sink sink{fd, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    error = "libpng cannot start";
    return false;
  }
  auto per_metre = [](double per_inch) {
    return static_cast<png_uint_32>(std::lround(per_inch / METRES_PER_INCH));
  };
  bool ok = WriteRows(png, info, page, per_metre(DOTS_PER_INCH), per_metre(RowsPerInch(resolution)));
  png_destroy_write_struct(&png, &info);
  if (!ok) error = sink.message[0] != '\0' ? sink.message : "libpng cannot write the page";
  return ok;
}

}  // namespace qxfax::pages
