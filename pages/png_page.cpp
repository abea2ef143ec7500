#include "pages/png_page.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "pages/png_deflate.h"
#include "platform/linux/file_io.h"

namespace qxfax::pages {

namespace {

constexpr double METRES_PER_INCH = 0.0254;
constexpr uint8_t SIGNATURE[] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
constexpr uint8_t BIT_DEPTH = 1;
constexpr uint8_t GREY = 0;
constexpr uint8_t PER_METRE = 1;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Adds a chunk: its length, type and data, and the CRC of type and data.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

uint32_t PerMetre(double per_inch) {
  return static_cast<uint32_t>(std::lround(per_inch / METRES_PER_INCH));
}

}  // namespace

unsigned PngRows(const PageImage& page, Resolution resolution) {
  return resolution == Resolution::NORMAL ? 2 * page.Rows() : page.Rows();
}

bool WritePng(int fd, const PageImage& page, Resolution resolution, std::string& error) {
  std::vector<uint8_t> header;
  Put32(header, PAGE_DOTS);
  Put32(header, PngRows(page, resolution));
  header.insert(header.end(), {BIT_DEPTH, GREY, 0, 0, 0});  // deflate, adaptive filters, no interlace
  std::vector<uint8_t> density;
  Put32(density, PerMetre(DOTS_PER_INCH));
  Put32(density, PerMetre(RowsPerInch(Resolution::FINE)));
  density.push_back(PER_METRE);

  // The file is made whole in memory and written at once. Each worker
  // keeps its buffer from page to page: a new one a page, past malloc's
  // mapping threshold, would be mapped and faulted in afresh every time.
  thread_local std::vector<uint8_t> file;
  file.assign(std::begin(SIGNATURE), std::end(SIGNATURE));
  Chunk(file, "IHDR", header);
  Chunk(file, "pHYs", density);
  std::size_t idat = file.size();
  Put32(file, 0);  // the length, once known
  file.insert(file.end(), {'I', 'D', 'A', 'T'});
  {
    // A normal-resolution row stands for two fine ones: shown twice, the
    // page keeps its shape in a viewer that ignores pHYs, and its dots are
    // as nearly square as a fine page's.
    const unsigned copies = resolution == Resolution::NORMAL ? 2 : 1;
    PngDeflate deflate(PAGE_BYTES, file);
    for (unsigned row = 0; row < page.Rows(); ++row) {
      for (unsigned c = 0; c < copies; ++c) deflate.AddRow(page.Row(row));
    }
    deflate.Finish();
  }
  auto length = static_cast<uint32_t>(file.size() - idat - 8);
  for (int i = 0; i < 4; ++i) file[idat + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
  Put32(file, static_cast<uint32_t>(crc32(0, file.data() + idat + 4, length + 4)));
  Chunk(file, "IEND", {});
  if (linux::WriteAll(fd, file.data(), file.size())) return true;
  error = std::strerror(errno);
  return false;
}

}  // namespace qxfax::pages
