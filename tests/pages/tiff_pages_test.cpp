// The TIFF's own limits and its coding as libtiff reads the raw strips: an
// EOL before every row and no RTC after the last (TIFF Class F), page
// numbers that fit the 16-bit tag, a DateTime of four-digit years.
#include "pages/tiff_pages.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/render.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned EOL_ZEROS = 11;  // an EOL is 000000000001
constexpr unsigned RTC_EOLS = 6;

class TiffPages : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-tiff-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// The EOLs of a one-dimensional strip, and how many stand one after the
// other at its end. No code of a row 1728 dots wide has more than seven
// zeros in a row, so eleven zeros and a one are always an EOL.
struct Eols {
  unsigned count = 0;
  unsigned at_end = 0;
};
Eols CountEols(const std::vector<uint8_t>& strip) {
  Eols eols;
  unsigned zeros = 0;
  bool only_eols = false;  // since the last code that was not an EOL
  for (uint8_t byte : strip) {
    for (int bit = 7; bit >= 0; --bit) {
      if ((byte >> bit) & 1) {
        if (zeros >= EOL_ZEROS) {
          ++eols.count;
          eols.at_end = only_eols ? eols.at_end + 1 : 1;
          only_eols = true;
        } else {
          only_eols = false;
          eols.at_end = 0;
        }
        zeros = 0;
      } else {
        ++zeros;
      }
    }
  }
  return eols;
}

TEST_F(TiffPages, EveryRowHasItsEolAndNoPageEndsInAnRtc) {
  // A blank page, a page of ink, and rows of both.
  std::ofstream(Path("doc.txt")) << "\f" << std::string(80 * 66, '\xdb') << "\fsome\r\ntext";
  for (auto resolution : {pages::Resolution::FINE, pages::Resolution::NORMAL}) {
    SCOPED_TRACE(pages::Name(resolution));
    pages::RenderRequest request;
    request.document = Path("doc.txt");
    request.tiff = Path("out.tif");
    request.resolution = resolution;
    std::string error;
    ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
    TIFF* tif = TIFFOpen(request.tiff.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    unsigned page = 0;
    do {
      ++page;
      uint32_t rows = 0;
      TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
      ASSERT_EQ(TIFFNumberOfStrips(tif), 1u);
      std::vector<uint8_t> strip(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
      ASSERT_EQ(TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
                static_cast<tmsize_t>(strip.size()));
      Eols eols = CountEols(strip);
      EXPECT_EQ(eols.count, rows) << "page " << page;
      EXPECT_LT(eols.at_end, RTC_EOLS) << "page " << page;
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    EXPECT_EQ(page, 3u);
  }
}

TEST_F(TiffPages, APageTheTagsCannotHoldIsRefused) {
  pages::PageImage image(100);
  std::string error;
  auto coded = pages::EncodePage(image);
  int fd = open(Path("out.tif").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    auto writer = pages::TiffWriter::Open(fd, Path("out.tif"), error);
    ASSERT_TRUE(writer) << error;
    struct Case {
      const char* name;
      pages::PageTags tags;
      const char* says;  // nullptr: taken
    };
    const Case kCases[] = {
        {"page 65536 of 65536", {pages::Resolution::FINE, 65536, 65536, 0, ""}, "at most 65535"},
        {"page 2 of 65536", {pages::Resolution::FINE, 2, 65536, 0, ""}, "at most 65535"},
        {"a year past 9999", {pages::Resolution::FINE, 1, 2, 253402300800, ""}, "TIFF DateTime"},
        {"page 1 of 65535 at the last second of 9999",
         {pages::Resolution::FINE, 1, 65535, 253402300799, ""}, nullptr},
    };
    for (const auto& c : kCases) {
      error.clear();
      bool taken = writer->Append(coded, image.Rows(), c.tags, error);
      EXPECT_EQ(taken, c.says == nullptr) << c.name << ": " << error;
      if (c.says != nullptr) {
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
      }
    }
    EXPECT_TRUE(writer->Close(error)) << error;
  }
  // The descriptor is still the caller's to close.
  EXPECT_EQ(close(fd), 0);
  TIFF* tif = TIFFOpen(Path("out.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t page = 0, pages = 0;
  TIFFGetField(tif, TIFFTAG_PAGENUMBER, &page, &pages);
  EXPECT_EQ(pages, 65535);
  EXPECT_EQ(TIFFReadDirectory(tif), 0);  // one page only
  char* date = nullptr;
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_DATETIME, &date), 1);
  EXPECT_STREQ(date, "9999:12:31 23:59:59");
  TIFFClose(tif);
}

// The sender a fax reader shows comes from the ImageDescription tag; a
// board without an identifier writes none rather than an empty one.
TEST_F(TiffPages, EveryPageNamesItsSenderInImageDescription) {
  std::ofstream(Path("doc.txt")) << "one\ftwo";
  struct Case {
    const char* station_id;
    bool tagged;
  };
  const Case kCases[] = {{"+44 20 7946 0958", true}, {"QXFAX", true}, {"", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.station_id);
    pages::RenderRequest request;
    request.document = Path("doc.txt");
    request.tiff = Path("out.tif");
    request.header.station_id = c.station_id;
    std::string error;
    ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
    TIFF* tif = TIFFOpen(request.tiff.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    unsigned pages = 0;
    do {
      ++pages;
      char* description = nullptr;
      int found = TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description);
      EXPECT_EQ(found == 1, c.tagged) << "page " << pages;
      if (found == 1) {
        EXPECT_STREQ(description, c.station_id) << "page " << pages;
      }
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    EXPECT_EQ(pages, 2u);
  }
}

// HylaFAX's own reader, where it is installed, shows the board as the sender.
TEST_F(TiffPages, FaxinfoShowsTheSender) {
  if (access("/usr/sbin/faxinfo", X_OK) != 0) GTEST_SKIP() << "HylaFAX's faxinfo is not installed";
  std::ofstream(Path("doc.txt")) << "hello";
  pages::RenderRequest request;
  request.document = Path("doc.txt");
  request.tiff = Path("out.tif");
  request.header.station_id = "+1 555 0100";
  std::string error;
  ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
  std::string command = "/usr/sbin/faxinfo " + request.tiff + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string said;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) said += buffer;
  ASSERT_EQ(pclose(out), 0) << said;
  EXPECT_NE(said.find("Sender: +1 555 0100"), std::string::npos) << said;
}

}  // namespace
}  // namespace qxfax::test
