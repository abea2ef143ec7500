// A fax as HylaFAX keeps it (one TIFF, many pages, in the coding the call
// used) split into the board's pages: each a single-page TIFF Class F,
// Modified Huffman, with the dots, size and resolution it came with.
#include "emulator/hylafax_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

struct PageSpec {
  unsigned width;
  unsigned rows;
  float y_resolution;  // lines an inch
};

// Writes pages into one TIFF at path in compression (and group3 options),
// each page's dots from its index, as a fax server's file of a call.
// centimetres: resolutions per cm, as HylaFAX files some calls.
void WriteFax(const std::string& path, const std::vector<PageSpec>& pages, uint16_t compression,
              uint32_t group3 = 0, bool centimetres = false) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // The ASSERT macros return without a value, so a helper that uses them has to return void.
  ASSERT_TRUE(tiff);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PageSpec& page = pages[p];
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.rows);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // libtiff knows this tag only once the compression is set to Group 3, so it comes after
    // TIFFTAG_COMPRESSION and is left out for T.6.
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    // One inch is 2.54 cm, so 204 dots an inch is filed as about 80.3 a centimetre and 196 lines
    // as about 77.2. The split pages must come back to the values per inch.
    float scale = centimetres ? 1 / 2.54f : 1.0f;
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f * scale);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.y_resolution * scale);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, centimetres ? RESUNIT_CENTIMETER : RESUNIT_INCH);
    // A page of 300 rows takes five strips, four of 64 rows and one of 44, so a reader that stops
    // after the first strip loses dots.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(p),
                 static_cast<uint16_t>(pages.size()));
    // One bit a dot, so widths must be multiples of 8: 1728 gives 216 bytes.
    std::vector<uint8_t> row(page.width / 8);
    for (unsigned r = 0; r < page.rows; ++r) {
      for (unsigned i = 0; i < row.size(); ++i) {
        // Every fifth byte is 0xF0, and the set moves one byte left every 8 rows; one 0x81 walks
        // right a byte a row where no 0xF0 stands. On page 0, row 8 has 0xF0 at bytes 4, 9, 14 and
        // so on, and 0x81 at byte 8. The page index shifts both, so swapped pages or rows show up
        // as different dots.
        row[i] = static_cast<uint8_t>(((r + p * 5) / 8 + i) % 5 == 0 ? 0xF0 : (i == (r + p) % row.size() ? 0x81 : 0));
      }
      ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), r, 0), 1);
    }
    // Ends this page and starts an empty directory, which is why the loop sets every field again
    // for the next one.
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
  }
  TIFFClose(tiff);
}

// Gives each test a folder of its own, named by PID and test, with an empty "call" folder in it
// for the pages. It is cleared before as well as after, since a killed run never reaches TearDown.
class SplitPages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "qxfax-split-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/call");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Counts what lies directly in folder and is no directory, whatever its name, so a half-written
  // or temporary file left behind counts too.
  std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += !entry.is_directory();
    return n;
  }
  std::string dir_;
};

TEST_F(SplitPages, EachPageComesAsAClassFPageWithItsDots) {
  struct Case {
    const char* what;
    uint16_t compression;
    uint32_t group3;
    bool centimetres;
  };
  const Case kCases[] = {
      {"T.4 1-D", COMPRESSION_CCITTFAX3, 0, false},
      {"T.4 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, false},
      {"T.6", COMPRESSION_CCITTFAX4, 0, false},
      {"T.6, resolutions per centimetre", COMPRESSION_CCITTFAX4, 0, true},
  };
  // Width, length and resolution change between the pages, so values carried over from the page
  // before would be caught.
  const std::vector<PageSpec> pages = {{1728, 300, 196}, {1728, 150, 98}, {2048, 90, 196}};
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new folder, as the page names are the same each time and a page is not
    // written over a file that is there.
    std::string fax = dir_ + "/fax" + std::to_string(++n) + ".tif";
    std::string folder = dir_ + "/call" + std::to_string(n);
    std::filesystem::create_directory(folder);
    WriteFax(fax, pages, c.compression, c.group3, c.centimetres);
    std::string error;
    auto files = emulator::SplitReceivedPages(fax, folder, error);
    ASSERT_TRUE(files) << error;
    ASSERT_EQ(files->size(), pages.size());
    // Both sides are compared as decoded dots, since the coded bytes differ between T.6 and
    // Modified Huffman by design.
    std::vector<FaxPage> sent = ReadTiffPages(fax);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      // File names count from 1, while the page number inside a TIFF counts from 0. The fixed
      // "page-00" holds for fewer than ten pages.
      EXPECT_EQ((*files)[p], folder + "/page-00" + std::to_string(p + 1) + ".tif");
      std::vector<FaxPage> got = ReadTiffPages((*files)[p]);
      ASSERT_EQ(got.size(), 1u) << (*files)[p];
      EXPECT_EQ(got[0].width, pages[p].width);
      EXPECT_EQ(got[0].rows, pages[p].rows);
      EXPECT_TRUE(got[0].bits == sent[p].bits) << "page " << p + 1 << "'s dots differ";
      EXPECT_EQ(got[0].compression, COMPRESSION_CCITTFAX3);
      // No option bits means one-dimensional coding, also for the case whose source was 2-D.
      EXPECT_EQ(got[0].group3_options, 0u);
      EXPECT_EQ(got[0].resolution_unit, RESUNIT_INCH);
      // Leaves room for the rounding of a resolution that went to centimetres and back.
      EXPECT_NEAR(got[0].y_resolution, pages[p].y_resolution, 0.5);
      // Each file is a document of its own, page 0 of 1, though the source numbered its pages out
      // of three.
      EXPECT_EQ(got[0].page_number, 0);
      EXPECT_EQ(got[0].page_count, 1);
      struct stat st {};
      ASSERT_EQ(stat((*files)[p].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
}

TEST_F(SplitPages, WhatIsNoFaxLeavesNoPages) {
  std::string folder = dir_ + "/call";
  std::string error;
  std::ofstream(dir_ + "/junk.tif") << "not a TIFF at all";
  EXPECT_FALSE(emulator::SplitReceivedPages(dir_ + "/junk.tif", folder, error));
  EXPECT_FALSE(emulator::SplitReceivedPages(dir_ + "/missing.tif", folder, error));
  EXPECT_EQ(FilesIn(folder), 0u);

  // Two good pages, then one of grey: the good ones go too.
  std::string mixed = dir_ + "/mixed.tif";
  WriteFax(mixed, {{1728, 40, 196}, {1728, 40, 196}}, COMPRESSION_CCITTFAX4);
  // Mode "a" adds a directory after the two WriteFax made, so the grey page is the third.
  TIFF* tiff = TIFFOpen(mixed.c_str(), "a");
  ASSERT_TRUE(tiff);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
  // Eight bits a sample makes each dot a byte, so a row of 16 dots is the 16 bytes of row below.
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  std::vector<uint8_t> row(16, 0x80);
  TIFFWriteScanline(tiff, row.data(), 0, 0);
  TIFFWriteScanline(tiff, row.data(), 1, 0);
  TIFFClose(tiff);
  EXPECT_FALSE(emulator::SplitReceivedPages(mixed, folder, error));
  EXPECT_NE(error.find("page 3 is no fax page"), std::string::npos) << error;
  EXPECT_EQ(FilesIn(folder), 0u);
}

TEST_F(SplitPages, APageIsNeverWrittenOverAFileThatIsThere) {
  std::string fax = dir_ + "/fax.tif";
  WriteFax(fax, {{1728, 40, 196}}, COMPRESSION_CCITTFAX4);
  std::string folder = dir_ + "/call";
  // This is the very name the fax's first page would get.
  std::ofstream(folder + "/page-001.tif") << "someone's";
  std::string error;
  EXPECT_FALSE(emulator::SplitReceivedPages(fax, folder, error));
  // A refusal alone would not show that the file was left as it was, so its text is read back.
  std::ifstream kept(folder + "/page-001.tif");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "someone's");
}

}  // namespace
}  // namespace qxfax::test
