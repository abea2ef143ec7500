// The PNG previews read back by libpng, not by our own coder: every kind of
// page that makes the coder take another path (blank rows, runs across
// rows, rows that repeat, rows that never do) must come back dot for dot.
#include "pages/png_page.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pages/builtin_font.h"
#include "pages/png_deflate.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using pages::PAGE_BYTES;
using pages::Resolution;

constexpr unsigned A4_FINE_ROWS = 2287;

class PngPage : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-png-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

void Fill(pages::PageImage& page, unsigned row, uint8_t byte) {
  std::fill(page.Row(row), page.Row(row) + PAGE_BYTES, byte);
}

// Pages that each lead the coder down a path of its own.
struct PageCase {
  const char* name;
  unsigned rows;
  std::function<void(pages::PageImage&)> draw;
};

const PageCase kPages[] = {
    {"a blank page", A4_FINE_ROWS, [](pages::PageImage&) {}},
    {"a page of text", A4_FINE_ROWS,
     [](pages::PageImage& page) {
       pages::ScaledFont font(pages::BuiltinFont(), 1);
       for (unsigned line = 0; line < 60; ++line) {
         for (unsigned column = 0; column < 80; ++column) {
           font.Draw(page, 100 + line * 32, 24 + column * 21, static_cast<uint8_t>(line * 80 + column));
         }
       }
     }},
    {"random dots", 600,
     [](pages::PageImage& page) {
       std::mt19937 random(1969);
       for (unsigned r = 0; r < page.Rows(); ++r) {
         for (unsigned i = 0; i < PAGE_BYTES; ++i) page.Row(r)[i] = static_cast<uint8_t>(random());
       }
     }},
    {"one row all black", 300, [](pages::PageImage& page) { Fill(page, 150, 0xFF); }},
    {"the first and last rows all black", 300,
     [](pages::PageImage& page) {
       Fill(page, 0, 0xFF);
       Fill(page, 299, 0xFF);
     }},
    {"a page all black", 400, [](pages::PageImage& page) {
       for (unsigned r = 0; r < page.Rows(); ++r) Fill(page, r, 0xFF);
     }},
    {"black and white rows by turns", 400,
     [](pages::PageImage& page) {
       for (unsigned r = 0; r < page.Rows(); r += 2) Fill(page, r, 0xFF);
     }},
    {"runs of every length", 300,
     [](pages::PageImage& page) {
       // A run of n ink bytes then n paper bytes: runs of 1 to 260, so
       // the matches' every length code, split and left over, is used.
       for (unsigned r = 0; r < page.Rows(); ++r) {
         unsigned n = r % 60 + 1;
         for (unsigned i = 0; i < PAGE_BYTES; ++i) page.Row(r)[i] = (i / n) % 2 ? 0x00 : 0x5A;
       }
     }},
    {"one row", 1, [](pages::PageImage& page) { page.Row(0)[7] = 0x81; }},
};

TEST_F(PngPage, LibpngReadsBackEveryDotOfEveryPage) {
  for (const auto& c : kPages) {
    for (Resolution resolution : {Resolution::FINE, Resolution::NORMAL}) {
      SCOPED_TRACE(std::string(c.name) + ", " + pages::Name(resolution));
      pages::PageImage page(c.rows);
      c.draw(page);
      std::string path = Path("page.png");
      fs::remove(path);
      {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string error;
        EXPECT_TRUE(pages::WritePng(fileno(file), page, resolution, error)) << error;
        std::fclose(file);
      }
      FaxPage png = ReadPngPage(path);
      ASSERT_EQ(png.width, pages::PAGE_DOTS);
      EXPECT_EQ(png.rows, pages::PngRows(page, resolution));
      EXPECT_NEAR(png.x_resolution, 204, 0.5);
      EXPECT_NEAR(png.y_resolution, 196, 0.5);
      if (resolution == Resolution::NORMAL) {
        ASSERT_EQ(png.rows, 2 * c.rows);
        auto halved = UndoubleRows(png);
        ASSERT_TRUE(halved);
        png = *halved;
      }
      ASSERT_EQ(png.rows, c.rows);
      std::vector<uint8_t> dots(page.Bytes().begin(), page.Bytes().end());
      EXPECT_TRUE(png.bits == dots);
    }
  }
}

// Returns the zlib stream's bytes inflated; a test failure when zlib finds
// it broken, its checksum among it.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, std::size_t expected) {
  std::vector<uint8_t> out(expected + 16);
  uLongf length = out.size();
  int status = uncompress(out.data(), &length, stream.data(), stream.size());
  EXPECT_EQ(status, Z_OK) << "zlib: " << status;
  out.resize(status == Z_OK ? length : 0);
  return out;
}

// Rows of any width, a width not a whole number of bytes among them: the
// stream is what zlib inflates, checksum and all, into each row after the
// Up filter, grey and inverted.
TEST(PngDeflate, ZlibInflatesTheFilteredRowsOfAnyWidth) {
  enum class Fill { BLANK, RANDOM, RUNS, FILTER_BYTE_REPEATED };
  struct Case {
    const char* name;
    unsigned dots;
    unsigned rows;
    Fill fill;
  };
  const Case kCases[] = {
      {"1 dot, blank", 1, 40, Fill::BLANK},
      {"7 dots, random", 7, 40, Fill::RANDOM},
      {"13 dots, random", 13, 300, Fill::RANDOM},
      {"20 dots, blank", 20, 300, Fill::BLANK},
      {"1000 dots, random", 1000, 50, Fill::RANDOM},
      {"1001 dots, blank", 1001, 2000, Fill::BLANK},
      // Runs of one byte, of 0s longer than one match among them.
      {"1728 dots, runs", 1728, 300, Fill::RUNS},
      {"5000 dots, runs", 5000, 100, Fill::RUNS},
      {"5000 dots, blank", 5000, 20, Fill::BLANK},
      // The filter byte followed by bytes equal to it: one run with it.
      {"1728 dots, the filter byte repeated", 1728, 40, Fill::FILTER_BYTE_REPEATED},
  };
  std::mt19937 random(437);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned bytes = (c.dots + 7) / 8;
    std::vector<uint8_t> rows(std::size_t{bytes} * c.rows);
    switch (c.fill) {
      case Fill::BLANK:
        break;
      case Fill::RANDOM:
        for (auto& byte : rows) byte = random() % 3 == 0 ? static_cast<uint8_t>(random()) : 0;
        break;
      case Fill::RUNS:
        for (std::size_t at = 0; at < rows.size();) {
          std::size_t run = std::min<std::size_t>(1 + random() % 700, rows.size() - at);
          uint8_t byte = random() % 2 == 0 ? 0 : static_cast<uint8_t>(random());
          std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(at), run, byte);
          at += run;
        }
        break;
      case Fill::FILTER_BYTE_REPEATED:
        // Each row's first bytes 2 less than the row above's: filtered, 2s.
        for (unsigned r = 0; r < c.rows; ++r) {
          std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(r) * bytes, 4 + r % 5,
                      static_cast<uint8_t>(-2 * static_cast<int>(r)));
        }
        break;
    }
    // A dot past the width is paper, as the rest of a PNG row's last byte.
    if (c.dots % 8 != 0) {
      for (unsigned r = 0; r < c.rows; ++r) rows[r * bytes + bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - c.dots % 8));
    }
    // The stream goes after what the buffer held, which stays as it was.
    const std::vector<uint8_t> before = {'I', 'D', 'A', 'T'};
    std::vector<uint8_t> out = before;
    {
      pages::PngDeflate deflate(bytes, out);
      for (unsigned r = 0; r < c.rows; ++r) deflate.AddRow(rows.data() + std::size_t{r} * bytes);
      deflate.Finish();
    }
    ASSERT_GT(out.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin()));
    std::vector<uint8_t> data =
        Inflate(std::vector<uint8_t>(out.begin() + 4, out.end()), std::size_t{bytes + 1} * c.rows);
    ASSERT_EQ(data.size(), std::size_t{bytes + 1} * c.rows);
    std::vector<uint8_t> above(bytes, 0);
    for (unsigned r = 0; r < c.rows; ++r) {
      const uint8_t* line = data.data() + std::size_t{r} * (bytes + 1);
      ASSERT_EQ(line[0], 2) << "row " << r << " is not Up-filtered";
      for (unsigned i = 0; i < bytes; ++i) {
        uint8_t grey = static_cast<uint8_t>(line[i + 1] + above[i]);
        ASSERT_EQ(static_cast<uint8_t>(~grey), rows[std::size_t{r} * bytes + i]) << "row " << r << ", byte " << i;
        above[i] = grey;
      }
    }
  }
}

}  // namespace
}  // namespace qxfax::test
