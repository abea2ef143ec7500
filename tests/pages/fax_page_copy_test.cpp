// One page of a fax file copied into a Class F file of its own: the dots
// as they came, the resolution read (or turned into inches), the sender's
// identifier, and on every refusal nothing left at the output's name.
#include "pages/fax_page_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// Bars and a slant, so that a row out of place or a dot lost shows.
uint8_t Pattern(unsigned row, unsigned byte) {
  // The bars are every fifth byte and move one byte to the left every eight rows: rows 0 to 7 have
  // 0xF0 in bytes 0, 5, 10 and on, rows 8 to 15 in bytes 4, 9, 14 and on. Elsewhere the byte
  // numbered like the row gets 0x81, as byte 1 in row 1; this slant starts over after 216 rows,
  // the bytes of a 1728-dot row.
  return (row / 8 + byte) % 5 == 0 ? 0xF0 : (byte == row % 216 ? 0x81 : 0);
}

// y_resolution is in dots per inch either way; centimetres only changes how the file states it, so
// 204 by 98 an inch is written as about 80.31 by 38.58 a centimetre.
TestPage Page(unsigned rows, float y_resolution, bool centimetres) {
  TestPage page;
  page.rows = rows;
  page.byte = Pattern;
  float scale = centimetres ? 1 / 2.54f : 1.0f;
  page.x_resolution = 204 * scale;
  page.y_resolution = y_resolution * scale;
  page.resolution_unit = centimetres ? RESUNIT_CENTIMETER : RESUNIT_INCH;
  // Several strips to a page let one of them fail by itself: ARowThatCannotBeReadLeavesNothing
  // counts on 64 rows making four.
  page.rows_per_strip = 16;
  return page;
}

class FaxPageCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so this has to be an array of its own, not a
    // pointer to a literal.
    char pattern[] = "/tmp/qxfax-page-copy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
};

struct CopyCase {
  const char* name;
  TestPage input;
  pages::FaxPageCopy how;
  // What comes out; error_has empty: a copy is made.
  std::string error_has;
  // Compared only when a copy is made, so the refused cases leave these out.
  float x_resolution = 0;
  float y_resolution = 0;
  uint16_t unit = RESUNIT_INCH;
};

std::vector<CopyCase> Cases() {
  TestPage eight_bits = Page(40, 196, false);
  eight_bits.bits_per_sample = 8;
  // libtiff's fax codecs take one-bit dots only, so a page of eight bits has to go in
  // uncompressed.
  eight_bits.compression = COMPRESSION_NONE;
  TestPage too_wide = Page(40, 196, false);
  too_wide.width = 5000;
  too_wide.compression = COMPRESSION_NONE;
  TestPage black_on_white = Page(60, 98, false);
  // Only the tag changes: the bits written are the same, and both have to come out as they went
  // in, with nothing inverted.
  black_on_white.photometric = PHOTOMETRIC_MINISBLACK;
  return {
      {"fine, inches, a sender",
       Page(200, 196, false),
       {"page 1", "+1 555 0100", true, true},
       "",
       204,
       196,
       RESUNIT_INCH},
      {"normal, centimetres into inches",
       Page(100, 98, true),
       {"page 2", "", true, true},
       "",
       204,
       98,
       RESUNIT_INCH},
      {"normal, centimetres as read",
       Page(100, 98, true),
       {"page 2", "", false, false},
       "",
       204 / 2.54f,
       98 / 2.54f,
       RESUNIT_CENTIMETER},
      {"min-is-black kept",
       black_on_white,
       {"page 1", "SENDER", false, false},
       "",
       204,
       98,
       RESUNIT_INCH},
      {"eight bits a dot",
       eight_bits,
       {"page 3", "", true, true},
       "page 3 is no fax page (1728 x 40 dots, 8 bits)"},
      {"wider than any fax",
       too_wide,
       {"page 1", "", true, false},
       "page 1 is no fax page (5000 x 40 dots, 1 bits)"},
  };
}

TEST_F(FaxPageCopyTest, CopiesThePageOrRefusesIt) {
  for (const CopyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string from = dir_ + "/in.tif", to = dir_ + "/out.tif";
    fs::remove(from);
    // The last case's copy has to go first, as CopyFaxPage refuses a name that is taken.
    fs::remove(to);
    ASSERT_TRUE(WriteTestTiff(from, {c.input}));
    TiffFile in(TIFFOpen(from.c_str(), "r"));
    ASSERT_TRUE(in);
    std::string error;
    bool copied = pages::CopyFaxPage(in.get(), to, c.how, error);
    if (!c.error_has.empty()) {
      EXPECT_FALSE(copied);
      EXPECT_EQ(error, c.error_has);
      EXPECT_FALSE(fs::exists(to));
      continue;
    }
    ASSERT_TRUE(copied) << error;
    struct stat st {};
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::vector<FaxPage> pages = ReadTiffPages(to);
    ASSERT_EQ(pages.size(), 1u);
    const FaxPage& page = pages[0];
    EXPECT_EQ(page.width, c.input.width);
    ASSERT_EQ(page.rows, c.input.rows);
    EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX3);
    EXPECT_EQ(page.group3_options, 0u);
    EXPECT_EQ(page.fill_order, FILLORDER_MSB2LSB);
    EXPECT_EQ(page.photometric, c.input.photometric);
    EXPECT_EQ(page.subfile_type, static_cast<uint32_t>(FILETYPE_PAGE));
    EXPECT_EQ(page.page_number, 0u);
    EXPECT_EQ(page.page_count, 1u);
    EXPECT_EQ(page.resolution_unit, c.unit);
    // A TIFF holds resolutions as fractions and the centimetre cases go through a float division
    // by 2.54, so the values come back close, not equal.
    EXPECT_NEAR(page.x_resolution, c.x_resolution, 0.01);
    EXPECT_NEAR(page.y_resolution, c.y_resolution, 0.01);
    // Counted over the whole page and checked once, so a page shifted by a row gives one failure
    // and not thousands. The stride of width / 8 matches the reader's because the copied pages are
    // whole bytes wide.
    unsigned wrong = 0;
    for (unsigned r = 0; r < page.rows; ++r) {
      for (unsigned i = 0; i < page.width / 8; ++i) {
        wrong += page.bits[r * (page.width / 8) + i] != Pattern(r, i);
      }
    }
    EXPECT_EQ(wrong, 0u) << "bytes not as sent";

    TiffFile out(TIFFOpen(to.c_str(), "r"));
    ASSERT_TRUE(out);
    char* description = nullptr;
    // The text belongs to the open TIFF, so out has to outlive the comparison. For an empty sender
    // the tag must be missing, not empty.
    bool has = TIFFGetField(out.get(), TIFFTAG_IMAGEDESCRIPTION, &description) == 1;
    EXPECT_EQ(has, !c.how.sender.empty());
    if (has) {
      EXPECT_STREQ(description, c.how.sender.c_str());
    }
  }
}

TEST_F(FaxPageCopyTest, NeverReplacesAFileOrFollowsALink) {
  std::string from = dir_ + "/in.tif", there = dir_ + "/there", link = dir_ + "/link";
  ASSERT_TRUE(WriteTestTiff(from, {Page(50, 196, false)}));
  std::ofstream(there) << "not ours";
  // The link's target does not exist: a copy that followed the link would create it, which the
  // last check would see.
  ASSERT_EQ(symlink((dir_ + "/target").c_str(), link.c_str()), 0);
  for (const std::string& to : {there, link}) {
    SCOPED_TRACE(to);
    TiffFile in(TIFFOpen(from.c_str(), "r"));
    ASSERT_TRUE(in);
    std::string error;
    EXPECT_FALSE(pages::CopyFaxPage(in.get(), to, {"page 1", "", true, true}, error));
    // The message opens with the output's path here, not with the page's name as when the page
    // itself is refused.
    EXPECT_EQ(error.rfind(to + ": ", 0), 0u) << error;
  }
  std::ifstream kept(there);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not ours");
  EXPECT_FALSE(fs::exists(dir_ + "/target"));
}

// A file whose reads fail in one stretch, as a disk with a bad sector does:
// the page's directory reads, one strip of its rows does not.
struct FailingFile {
  int fd = -1;
  // The bad stretch takes in bad_from and stops before bad_to; while both are 0 no read fails.
  toff_t bad_from = 0;
  toff_t bad_to = 0;
};

tmsize_t FailingRead(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<FailingFile*>(handle);
  // Seeking by 0 only tells where the next read starts. That start alone decides: a read from
  // before the stretch is passed on whole, even if it runs into it.
  off_t at = lseek(file->fd, 0, SEEK_CUR);
  // Nothing comes of the bad stretch: a read that returns short, which
  // libtiff reports as a read error. (libtiff 4.5 takes a read of -1 for a
  // count and clears from one byte before its buffer.)
  if (static_cast<toff_t>(at) >= file->bad_from && static_cast<toff_t>(at) < file->bad_to) {
    return 0;
  }
  return read(file->fd, data, static_cast<std::size_t>(size));
}
tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t FailingSeek(thandle_t handle, toff_t offset, int whence) {
  off_t at = lseek(static_cast<FailingFile*>(handle)->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
// TIFFClose calls this, but the descriptor stays open: the test opened it and closes it.
int FailingClose(thandle_t) { return 0; }
toff_t FailingSize(thandle_t handle) {
  struct stat st {};
  return fstat(static_cast<FailingFile*>(handle)->fd, &st) == 0 ? st.st_size : 0;
}
// Returning 0 tells libtiff that the file cannot be mapped, so its bytes have to come through
// FailingRead; from a mapping it would see the bad strip's rows.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

TEST_F(FaxPageCopyTest, ARowThatCannotBeReadLeavesNothing) {
  std::string from = dir_ + "/in.tif", to = dir_ + "/out.tif";
  ASSERT_TRUE(WriteTestTiff(from, {Page(64, 98, false)}));
  // The second strip (rows 16 to 31) is the bad stretch.
  FailingFile file;
  {
    // An ordinary handle tells where the strip lies, and is closed before the failing one is
    // opened.
    TiffFile good(TIFFOpen(from.c_str(), "r"));
    ASSERT_TRUE(good);
    ASSERT_EQ(TIFFNumberOfStrips(good.get()), 4u);
    file.bad_from = TIFFGetStrileOffset(good.get(), 1);
    file.bad_to = file.bad_from + TIFFGetStrileByteCount(good.get(), 1);
  }
  file.fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file.fd, 0);
  TiffFile in(TIFFClientOpen(from.c_str(), "r", &file, FailingRead, NoWrite, FailingSeek,
                             FailingClose, FailingSize, NoMap, NoUnmap));
  ASSERT_TRUE(in);
  std::string error;
  EXPECT_FALSE(pages::CopyFaxPage(in.get(), to, {"page 4", "", true, true}, error));
  // Rows 0 to 15 come from the first strip and read well, so the failure comes part way through
  // the page.
  EXPECT_EQ(error, "page 4: row 16 cannot be read");
  EXPECT_FALSE(fs::exists(to));
  // The TIFF goes first: its callbacks use file's descriptor, which has to be open for as long as
  // they can be called.
  in.reset();
  close(file.fd);
}

}  // namespace
}  // namespace qxfax::test
