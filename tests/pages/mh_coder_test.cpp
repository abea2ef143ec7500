// Our Group 3 coder against libtiff's: for each page the strip must be the
// very bytes libtiff codes from the same dots in TIFF Class F with Group 3
// options 0, and libtiff must read the dots back from it. The pages are
// the hard cases for a run finder: runs that start and end at every bit of
// a byte and of a 64-bit word, every run length to the row's whole width,
// rows that start black, random dots, and glyphs as fonts draw them.
#include "pages/mh_coder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pages/builtin_font.h"
#include "pages/geometry.h"
#include "pages/page_image.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

using pages::PAGE_BYTES;
using pages::PAGE_DOTS;
using pages::PageImage;

// A TIFF file of one Class F page in a temporary folder, made and read by
// libtiff.
class TiffFile {
 public:
  TiffFile() {
    char pattern[] = "/tmp/qxfax-mh-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/page.tif";
  }
  ~TiffFile() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  // Returns page as libtiff's own coder codes it, or nothing (with a test
  // failure).
  std::vector<uint8_t> CodedByLibtiff(const PageImage& page) {
    TIFF* tif = Open(page.Rows(), "w");
    if (tif == nullptr) return {};
    auto bytes = page.Bytes();
    EXPECT_GE(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(bytes.data()),
                                    static_cast<tmsize_t>(bytes.size())), 0);
    TIFFClose(tif);
    return RawStrip();
  }

  // Returns the rows libtiff decodes from coded, a page rows long.
  std::vector<uint8_t> DecodedByLibtiff(const std::vector<uint8_t>& coded, unsigned rows) {
    TIFF* tif = Open(rows, "w");
    if (tif == nullptr) return {};
    EXPECT_GE(TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(coded.data()),
                                static_cast<tmsize_t>(coded.size())), 0);
    TIFFClose(tif);
    std::vector<uint8_t> dots(std::size_t{rows} * PAGE_BYTES);
    tif = TIFFOpen(path_.c_str(), "r");
    if (tif == nullptr) {
      ADD_FAILURE() << "libtiff cannot read back " << path_;
      return {};
    }
    for (unsigned row = 0; row < rows; ++row) {
      if (TIFFReadScanline(tif, dots.data() + std::size_t{row} * PAGE_BYTES, row) != 1) {
        ADD_FAILURE() << "libtiff cannot decode row " << row;
        break;
      }
    }
    TIFFClose(tif);
    return dots;
  }

 private:
  TIFF* Open(unsigned rows, const char* mode) {
    TIFF* tif = TIFFOpen(path_.c_str(), mode);
    if (tif == nullptr) {
      ADD_FAILURE() << "libtiff cannot open " << path_;
      return nullptr;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, PAGE_DOTS);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_CLASSF);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    return tif;
  }
  std::vector<uint8_t> RawStrip() {
    TIFF* tif = TIFFOpen(path_.c_str(), "r");
    if (tif == nullptr) {
      ADD_FAILURE() << "libtiff cannot read back " << path_;
      return {};
    }
    std::vector<uint8_t> strip(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
    EXPECT_EQ(TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
    return strip;
  }

  std::string dir_;
  std::string path_;
};

void Ink(PageImage& page, unsigned row, unsigned first_dot, unsigned dots) {
  for (unsigned dot = first_dot; dot < first_dot + dots && dot < PAGE_DOTS; ++dot) {
    page.Row(row)[dot / 8] |= static_cast<uint8_t>(0x80 >> (dot % 8));
  }
}

struct PageCase {
  std::string name;
  unsigned rows;
  std::function<void(PageImage&)> draw;
};

std::vector<PageCase> Cases() {
  std::vector<PageCase> cases = {
      {"all white", 3, [](PageImage&) {}},
      {"all black: make-up 1728 and black 0", 3,
       [](PageImage& p) {
         for (unsigned r = 0; r < p.Rows(); ++r) Ink(p, r, 0, PAGE_DOTS);
       }},
      // The most runs a row can have. libtiff's decoder takes no more runs
      // than a row has dots, so the row starting black (a white run of 0
      // first) starts white.
      {"alternating dots, and the row below the other way", 2,
       [](PageImage& p) {
         std::memset(p.Row(0), 0x55, PAGE_BYTES);
         std::memset(p.Row(1), 0xAA, PAGE_BYTES);
         p.Row(1)[0] = 0x2A;
       }},
      {"black from dot 0 (white 0 first), white to the end", 1,
       [](PageImage& p) { Ink(p, 0, 0, 1727); }},
      {"only the last dot black", 1, [](PageImage& p) { Ink(p, 0, PAGE_DOTS - 1, 1); }},
      // A black run of every length, each on a row of its own, starting a
      // little further on in each row so that the runs start and end at
      // every bit of a byte and of a word.
      {"a black run of every length from every offset", PAGE_DOTS,
       [](PageImage& p) {
         for (unsigned r = 0; r < p.Rows(); ++r) {
           unsigned length = r + 1;
           unsigned start = (r * 37) % (PAGE_DOTS - length + 1);
           Ink(p, r, start, length);
         }
       }},
      {"a white run of every length from every offset", PAGE_DOTS,
       [](PageImage& p) {
         for (unsigned r = 0; r < p.Rows(); ++r) {
           unsigned length = r + 1;
           unsigned start = (r * 41) % (PAGE_DOTS - length + 1);
           Ink(p, r, 0, start);
           Ink(p, r, start + length, PAGE_DOTS);
         }
       }},
      {"runs across every word boundary", 128,
       [](PageImage& p) {
         for (unsigned r = 0; r < p.Rows(); ++r) {
           for (unsigned edge = 64; edge < PAGE_DOTS; edge += 64) Ink(p, r, edge - r % 64, r / 64 + 1 + r % 7);
         }
       }},
      {"random dots, every density", 64,
       [](PageImage& p) {
         std::mt19937 dice(1728);
         for (unsigned r = 0; r < p.Rows(); ++r) {
           std::bernoulli_distribution ink((r % 16 + 0.5) / 16);
           for (unsigned dot = 0; dot < PAGE_DOTS; ++dot) {
             if (ink(dice)) Ink(p, r, dot, 1);
           }
         }
       }},
  };
  // Text as the fonts set it: the built-in font and the checkerboard at
  // 1, 2 and 3 times, at fine resolution and halved to normal, as far as a
  // page's geometry ever grows them (21 dots a glyph: the checkerboard is
  // cut to 7 dots for 3 times).
  for (unsigned scale : {1u, 2u, 3u}) {
    for (bool normal : {false, true}) {
      for (bool checkerboard : {false, true}) {
        unsigned width = checkerboard ? (scale == 3 ? 7 : 8) : pages::BuiltinFont().width;
        if (width * scale > pages::FONT_MAX_WIDTH) continue;
        std::string name = std::string(checkerboard ? "checkerboard" : "built-in") + " font x" +
                           std::to_string(scale) + (normal ? ", normal" : ", fine");
        cases.push_back({name, 200, [=](PageImage& p) {
                           pages::Font font =
                               checkerboard ? CheckerboardFont() : pages::BuiltinFont();
                           font.width = width;
                           pages::ScaledFont scaled(font, scale);
                           std::mt19937 dice(scale * 4 + normal * 2 + checkerboard);
                           std::uniform_int_distribution<int> code(0, checkerboard ? 127 : 255);
                           for (unsigned top = 0; top + scaled.Rows() <= p.Rows(); top += scaled.Rows()) {
                             for (unsigned dot = 24; dot + scaled.Dots() <= PAGE_DOTS - 24;
                                  dot += scaled.Dots()) {
                               scaled.Draw(p, top, dot, static_cast<uint8_t>(checkerboard ? 'Q' : code(dice)));
                             }
                           }
                           if (normal) p.HalveRows();
                         }});
      }
    }
  }
  return cases;
}

TEST(MhCoder, CodesEveryPageAsLibtiffDoesAndLibtiffReadsItsDots) {
  for (const PageCase& c : Cases()) {
    PageImage page(c.rows);
    c.draw(page);
    TiffFile file;
    std::vector<uint8_t> ours = pages::EncodePage(page);
    std::vector<uint8_t> libtiffs = file.CodedByLibtiff(page);
    ASSERT_FALSE(libtiffs.empty()) << c.name;
    EXPECT_EQ(ours.size(), libtiffs.size()) << c.name;
    auto differ = std::mismatch(ours.begin(), ours.end(), libtiffs.begin(), libtiffs.end());
    EXPECT_TRUE(differ.first == ours.end() && differ.second == libtiffs.end())
        << c.name << ": first difference at byte " << (differ.first - ours.begin());
    auto bytes = page.Bytes();
    std::vector<uint8_t> drawn(bytes.begin(), bytes.end());
    EXPECT_TRUE(file.DecodedByLibtiff(ours, page.Rows()) == drawn) << c.name;
  }
}

}  // namespace
}  // namespace qxfax::test
