// Documents set as pages and read back with libtiff and libpng: the fax
// tags of every page, the page count, the dots of known glyphs in the
// built-in font and in a downloaded one, both resolutions, the PNGs, and
// what a failure leaves behind.
#include "pages/render.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pages/builtin_font.h"
#include "pages/geometry.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

using pages::BuiltinFont;
using pages::Font;
using pages::MakeGeometry;
using pages::PageGeometry;
using pages::Paper;
using pages::Resolution;

// The header shows the call time, so a fixed one keeps it the same from one render to the next.
// Tests that compare whole pages or whole files depend on that.
constexpr std::time_t CALL_TIME = 1700000000;

// GoogleTest builds a new fixture for each test, so every test has a folder of its own. The usual
// path is Request, which writes doc.txt and fills in a request, then a test's changes to it, then
// RenderPages, which renders and reads the TIFF back.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qxfax-pages-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The time zone is pinned before any page is set, so a header time put in local time doesn't
    // depend on the machine. tzset makes the C library take up the new value, which stays set for
    // the process after the test.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that can't be opened reads as an empty string, not as an error.
  std::string Slurp(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A request for doc.txt holding text, into out.tif, on this thread.
  pages::RenderRequest Request(const std::string& text) const {
    // Each call writes doc.txt anew, so a request made earlier in the same test points at the
    // later text.
    Write("doc.txt", text);
    pages::RenderRequest request;
    request.document = Path("doc.txt");
    request.tiff = Path("out.tif");
    request.header.text = {'T', 'E', 'S', 'T'};
    request.header.station_id = "FAXBOARD";
    request.header.time = CALL_TIME;
    request.workers = 0;
    return request;
  }
  // Takes an EXPECT, not an ASSERT, because GoogleTest's fatal checks can't be used in a function
  // that returns a value. A failed render gives no pages, so callers check the count before they
  // index.
  std::vector<FaxPage> RenderPages(const pages::RenderRequest& request) {
    std::string error;
    auto result = pages::RenderDocument(request, error);
    EXPECT_TRUE(result) << error;
    return result ? ReadTiffPages(request.tiff) : std::vector<FaxPage>{};
  }

  std::string dir_;
};

TEST_F(Render, EveryPageCarriesTheFaxTags) {
  struct Case {
    Resolution resolution;
    Paper paper;
    unsigned rows;
    float y_resolution;
  };
  // Normal has half of fine's rows, rounded down: 2287 / 2 gives 1143 for A4, and 2156 / 2 gives
  // 1078 for letter. The dots across don't change with the resolution.
  const Case kCases[] = {
      {Resolution::FINE, Paper::A4, 2287, 196.0f},
      {Resolution::NORMAL, Paper::A4, 1143, 98.0f},
      {Resolution::FINE, Paper::LETTER, 2156, 196.0f},
      {Resolution::NORMAL, Paper::LETTER, 1078, 98.0f},
  };
  for (const auto& c : kCases) {
    auto request = Request("one\fand two\fand three");
    request.resolution = c.resolution;
    request.paper = c.paper;
    auto pages = RenderPages(request);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1) + " of " + std::to_string(c.rows) + " rows");
      const FaxPage& page = pages[i];
      EXPECT_EQ(page.width, pages::PAGE_DOTS);
      EXPECT_EQ(page.rows, c.rows);
      EXPECT_EQ(page.bits_per_sample, 1);
      EXPECT_EQ(page.compression, COMPRESSION_CCITTFAX3);
      EXPECT_EQ(page.group3_options, 0u);  // one-dimensional, no fill bits
      EXPECT_EQ(page.photometric, PHOTOMETRIC_MINISWHITE);
      EXPECT_EQ(page.fill_order, FILLORDER_MSB2LSB);
      EXPECT_EQ(page.resolution_unit, RESUNIT_INCH);
      EXPECT_FLOAT_EQ(page.x_resolution, 204.0f);
      EXPECT_FLOAT_EQ(page.y_resolution, c.y_resolution);
      // The page number in the tag counts from 0, while the count beside it is the plain total:
      // the last page here reads 2 of 3.
      EXPECT_EQ(page.page_number, i);
      EXPECT_EQ(page.page_count, 3);
      EXPECT_EQ(page.subfile_type, static_cast<uint32_t>(FILETYPE_PAGE));
    }
  }
}

// Each form feed ends a page and opens the next, so n form feeds in short text make n + 1 pages. A
// page also ends when text needs a line past its 66th.
TEST_F(Render, FormFeedsAndFullPagesMakeThePages) {
  PageGeometry g = MakeGeometry(BuiltinFont(), Resolution::FINE, Paper::A4);
  ASSERT_EQ(g.lines, 66u);  // as a printer of the time put on a page
  auto lines = [](unsigned n) {
    std::string text;
    for (unsigned i = 0; i < n; ++i) text += "line\r\n";
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    std::size_t pages;
  };
  const Case kCases[] = {
      {"an empty document", "", 1},
      {"one form feed", "\f", 2},
      {"only form feeds", "\f\f\f\f", 5},
      {"text, a form feed, text", "a\fb", 2},
      {"a form feed at the end leaves a blank page", "a\f", 2},
      {"66 lines fill one page", lines(66), 1},
      {"a 67th line breaks the page", lines(67), 2},
      {"a full page and a form feed", lines(66) + "\fb", 2},
      {"three full pages and a line", lines(199), 4},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RenderPages(Request(c.text)).size(), c.pages) << c.name;
  }
}

TEST_F(Render, AnEmptyDocumentIsOneBlankPageWithItsHeader) {
  PageGeometry g = MakeGeometry(BuiltinFont(), Resolution::FINE, Paper::A4);
  auto pages = RenderPages(Request(""));
  ASSERT_EQ(pages.size(), 1u);
  const FaxPage& page = pages[0];
  EXPECT_GT(page.InkIn(g.header_top, g.cell_rows, 0, pages::PAGE_DOTS), 0u);
  // The page is checked in three strips that leave no row out: above the header, the header's own
  // rows, and from here to the bottom. Ink is allowed in the header strip alone.
  unsigned below = g.header_top + g.cell_rows;
  EXPECT_EQ(page.InkIn(0, g.header_top, 0, pages::PAGE_DOTS), 0u);
  EXPECT_EQ(page.InkIn(below, page.rows - below, 0, pages::PAGE_DOTS), 0u);
  // "TEST" first, at the header's left.
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_TRUE(GlyphAt(page, g, BuiltinFont(), g.header_top, g.header_left + i * g.cell_dots,
                        "TEST"[i]));
  }
}

TEST_F(Render, EachCellShowsItsCodesGlyphInTheBuiltInFont) {
  // Letters, control bytes and 128-255 alike; a tab and a blank line first.
  const std::string codes = "A\x01\x07\x1b\x7f\x80\xb0\xdb\xe1\xfe";
  for (Resolution resolution : {Resolution::FINE, Resolution::NORMAL}) {
    auto request = Request("\r\n\r\n\t" + codes);
    request.resolution = resolution;
    PageGeometry g = MakeGeometry(BuiltinFont(), resolution, Paper::A4);
    auto pages = RenderPages(request);
    ASSERT_EQ(pages.size(), 1u);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      EXPECT_TRUE(ShowsGlyph(pages[0], g, BuiltinFont(), 2, 8 + static_cast<unsigned>(i),
                             static_cast<uint8_t>(codes[i])))
          << pages::Name(resolution);
    }
    // Nothing before the tab's column.
    unsigned top = resolution == Resolution::FINE ? g.LineRow(2) : g.LineRow(2) / 2;
    EXPECT_EQ(pages[0].InkIn(top, 8, g.ColumnDot(0), 8 * g.cell_dots), 0u);
  }
}

TEST_F(Render, ADownloadedFontSetsThePagesGrownToThePage) {
  // 8 x 16 glyphs grow to 16 x 32.
  Font font = CheckerboardFont();
  for (Resolution resolution : {Resolution::FINE, Resolution::NORMAL}) {
    auto request = Request("xQ\x90");
    // The request holds a pointer to the font, so the font has to outlive every render made with
    // the request.
    request.font = &font;
    request.resolution = resolution;
    PageGeometry g = MakeGeometry(font, resolution, Paper::A4);
    EXPECT_EQ(g.scale, 2u);
    EXPECT_EQ(g.cell_dots, 16u);
    auto pages = RenderPages(request);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(ShowsGlyph(pages[0], g, font, 0, 1, 'Q')) << pages::Name(resolution);
    // Code 0x90 is past the font's 128 glyphs: the stand-in box.
    EXPECT_TRUE(ShowsGlyph(pages[0], g, pages::WithAllCodes(font), 0, 2, 0x90));
    unsigned rows = resolution == Resolution::FINE ? g.cell_rows : g.cell_rows / 2;
    unsigned top = resolution == Resolution::FINE ? g.LineRow(0) : g.LineRow(0) / 2;
    // Ink is counted as well, so a code past the font's end can't pass by showing as an empty
    // cell.
    EXPECT_GT(pages[0].InkIn(top, rows, g.ColumnDot(2), g.cell_dots), 0u);
  }
}

TEST_F(Render, ThePngOfEachPageHoldsTheTiffPagesDots) {
  for (Resolution resolution : {Resolution::FINE, Resolution::NORMAL}) {
    auto request = Request("page one\r\n\xdb\xb1\fpage two");
    request.resolution = resolution;
    request.png_stem = Path("out");
    std::string error;
    auto result = pages::RenderDocument(request, error);
    ASSERT_TRUE(result) << error;
    // The files are listed with the TIFF first, then the PNGs in page order, numbered from 1.
    EXPECT_EQ(result->files, (std::vector<std::string>{Path("out.tif"), Path("out-1.png"),
                                                      Path("out-2.png")}));
    auto tiff = ReadTiffPages(Path("out.tif"));
    ASSERT_EQ(tiff.size(), 2u);
    for (unsigned n = 1; n <= 2; ++n) {
      SCOPED_TRACE("page " + std::to_string(n) + ", " + pages::Name(resolution));
      FaxPage png = ReadPngPage(pages::PngName(Path("out"), n));
      // A normal page's PNG shows each of its rows twice, and says so in
      // its dots per inch: fine's, as its TIFF says normal's.
      EXPECT_NEAR(png.y_resolution, 196, 0.5);
      EXPECT_NEAR(png.x_resolution, 204, 0.5);
      EXPECT_NEAR(tiff[n - 1].y_resolution, resolution == Resolution::FINE ? 196 : 98, 0.5);
      if (resolution == Resolution::NORMAL) {
        EXPECT_EQ(png.rows, 2 * tiff[n - 1].rows);
        // Folding each pair of rows back into one lets the dots be compared with the TIFF page's
        // bit for bit.
        auto halved = UndoubleRows(png);
        ASSERT_TRUE(halved);
        png = *halved;
      }
      EXPECT_EQ(png.rows, tiff[n - 1].rows);
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole bitmaps, as EXPECT_EQ
      // would.
      EXPECT_TRUE(png.bits == tiff[n - 1].bits);
    }
  }
}

TEST_F(Render, WorkersSideBySideWriteTheSameFileAsOneThread) {
  std::string text;
  // Every pass ends in a form feed, so 40 passes make 41 pages, the last with no text.
  for (int i = 0; i < 40; ++i) text += "page " + std::to_string(i) + "\r\n\xc9\xcd\xbb\f";
  auto request = Request(text);
  request.png_stem = Path("one");
  std::string error;
  ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
  // The bytes are kept before the second render, which writes to the same out.tif. The PNGs get a
  // second stem instead, so both sets are there to compare.
  std::string alone = Slurp("out.tif");
  request.workers = 4;
  request.png_stem = Path("four");
  auto result = pages::RenderDocument(request, error);
  ASSERT_TRUE(result) << error;
  EXPECT_EQ(result->pages, 41u);
  EXPECT_TRUE(Slurp("out.tif") == alone);
  for (unsigned n : {1u, 17u, 41u}) {
    EXPECT_TRUE(Slurp("one-" + std::to_string(n) + ".png") == Slurp("four-" + std::to_string(n) + ".png"))
        << n;
  }
}

// A document set in stretches as it comes in, each stretch the pages its
// text so far has completed, is the document set whole: a stretch may end
// in a CR whose LF comes next, in a UTF-8 character cut in two, or inside
// a line that wraps, and none of it may move a dot. Without the total the
// headers differ from those that know it.
TEST_F(Render, AGrowingDocumentSetInStretchesIsTheDocumentSetWhole) {
  struct Case {
    const char* name;
    pages::TextInput input;
    std::size_t piece;  // bytes a block brings
  };
  const Case kCases[] = {
      {"page 437, odd pieces", pages::TextInput::CP437, 37},
      {"page 437, block-sized pieces", pages::TextInput::CP437, 1960},
      {"UTF-8, pieces that cut characters", pages::TextInput::UTF8, 29},
  };
  // The three bytes E2 94 80 are one character in UTF-8 and three codes in page 437. On every
  // third line the CR is followed by text, on the others by its LF, so a piece that ends in a CR
  // can't tell yet which it is.
  std::string text;
  for (int page = 0; page < 7; ++page) {
    for (int line = 0; line < 30; ++line) {
      text += "page " + std::to_string(page) + " line " + std::to_string(line) + " \xe2\x94\x80\r";
      if (line % 3 == 0) text += std::string(100, 'w');  // wraps
      text += "\n";
    }
    if (page % 2 == 0) text += "\f";
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto whole = Request(text);
    whole.input = c.input;
    // Stretches can't know the total, so the whole document is set without it too. Otherwise the
    // headers would differ and no page could match.
    whole.page_total = false;
    whole.tiff = Path("whole.tif");
    auto expected = RenderPages(whole);
    // Form feeds follow the four even passes and alone would make five pages. More than seven
    // means that full pages break the text as well.
    ASSERT_GT(expected.size(), 7u);

    std::vector<FaxPage> got;
    // The first page not yet written, counted from 1. It moves on by the pages each stretch
    // completes, so no page is set twice or left out.
    unsigned next = 1;
    auto stretch = whole;
    stretch.tiff = Path("stretch.tif");
    // doc.txt holds the whole text from the start; the prefix says how many of its bytes count as
    // arrived. The loop ends when a piece reaches the end of the text, and that last call has no
    // prefix, which lets the final page be written though nothing follows it.
    for (std::size_t end = c.piece;; end += c.piece) {
      bool last = end >= text.size();
      stretch.first_page = next;
      stretch.prefix = last ? std::nullopt : std::optional<uint64_t>(end);
      // With the earlier stretch's file gone, the pages read below can come from this call alone.
      // A stretch may also complete no page, and then nothing is read.
      std::filesystem::remove(stretch.tiff);
      std::string error;
      auto result = pages::RenderDocument(stretch, error);
      ASSERT_TRUE(result) << error;
      if (result->pages > 0) {
        auto pages = ReadTiffPages(stretch.tiff);
        ASSERT_EQ(pages.size(), result->pages);
        EXPECT_EQ(pages.front().page_count, 0u) << "a stretch knows no total";
        got.insert(got.end(), pages.begin(), pages.end());
        next += result->pages;
      }
      // Before the end, the pages laid out are those written so far, next - 1, and the one still
      // open, which makes next. In the last stretch the open page is written too, so the count is
      // the document's.
      EXPECT_EQ(result->laid_out, last ? expected.size() : next) << "at byte " << end;
      if (last) break;
    }
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t p = 0; p < got.size(); ++p) {
      EXPECT_TRUE(got[p].bits == expected[p].bits) << "page " << p + 1;
      // A stretch's pages are numbered by their place in the document: a stretch that begins at
      // page 4 has 3 in its first tag, not 0.
      EXPECT_EQ(got[p].page_number, p);
    }
    whole.page_total = true;
    whole.tiff = Path("with-total.tif");
    auto with_total = RenderPages(whole);
    ASSERT_EQ(with_total.size(), expected.size());
    EXPECT_FALSE(with_total[0].bits == expected[0].bits) << "the header says its total";
    EXPECT_EQ(with_total[0].page_count, expected.size());
  }
}

// A request for no file only counts, and writes nothing.
TEST_F(Render, ARequestForNoFileCountsThePages) {
  auto request = Request("one\ftwo\fthree");
  request.tiff.clear();
  std::string error;
  auto result = pages::RenderDocument(request, error);
  ASSERT_TRUE(result) << error;
  EXPECT_EQ(result->pages, 3u);
  EXPECT_EQ(result->laid_out, 3u);
  EXPECT_TRUE(result->files.empty());
  request.prefix = 5;  // "one\ft": the second page has begun
  result = pages::RenderDocument(request, error);
  ASSERT_TRUE(result) << error;
  EXPECT_EQ(result->laid_out, 2u);
  // Two pages are laid out, but the second may still grow, so one counts as complete.
  EXPECT_EQ(result->pages, 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "only doc.txt";
}

TEST_F(Render, ThePrivateFilesOfTheOutboxAreNewAndOnlyTheOwnersToRead) {
  auto request = Request("text");
  request.mode = pages::OutputMode::PRIVATE_NEW;
  request.png_stem = Path("out");
  std::string error;
  ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
  for (const char* name : {"out.tif", "out-1.png"}) {
    struct stat st {};
    ASSERT_EQ(stat(Path(name).c_str(), &st), 0) << name;
    // The mask drops the file type bits that st_mode also holds and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // A second time finds them there: nothing already in the outbox is
  // written over, and nothing of the failed attempt stays.
  Write("out.tif", "not ours");
  // With the PNG's name free again, the TIFF's name is the one thing in the way. The last check
  // then shows that the failed attempt leaves no PNG behind.
  std::filesystem::remove(Path("out-1.png"));
  EXPECT_FALSE(pages::RenderDocument(request, error));
  EXPECT_NE(error.find("out.tif"), std::string::npos) << error;
  EXPECT_EQ(Slurp("out.tif"), "not ours");
  EXPECT_FALSE(std::filesystem::exists(Path("out-1.png")));
}

TEST_F(Render, AFailureLeavesTheFilesThatWereThereAndNothingElse) {
  Write("out.tif", "the old one");
  struct Case {
    const char* name;
    std::function<void(pages::RenderRequest&)> spoil;
    const char* says;
  };
  // One case fails on reading the document, the other on an output beside the TIFF. In both, the
  // old out.tif has to keep its bytes.
  const Case kCases[] = {
      {"no document", [&](auto& r) { r.document = Path("missing.txt"); }, "missing.txt"},
      {"a PNG that cannot be made", [&](auto& r) { r.png_stem = Path("no/such/folder/out"); },
       "no/such/folder"},
  };
  for (const auto& c : kCases) {
    auto request = Request("a\fb\fc");
    c.spoil(request);
    std::string error;
    EXPECT_FALSE(pages::RenderDocument(request, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(Slurp("out.tif"), "the old one") << c.name;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      left.push_back(entry.path().filename());
    }
    // A directory is listed in no set order, so the names are sorted before they are compared.
    // doc.txt is among them because Request writes it even when the case points elsewhere.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"doc.txt", "out.tif"})) << c.name;
  }
}

// A TIFF that cannot grow past 10,000 bytes, as on a full disk: the write
// fails on the second page and the old file stays.
TEST_F(Render, AFileThatCannotGrowFailsAndTheOldOneStays) {
  Write("out.tif", "the old one");
  auto request = Request("a\fb\fc");
  request.png_stem = Path("out");
  // By default this signal ends the process when a write passes the size limit. Ignored, the write
  // fails with an error that the renderer can report.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Lowering the soft limit and keeping the hard one lets the process raise it again afterwards.
  small.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  auto result = pages::RenderDocument(request, error);
  // The limit holds for the whole process, so it is put back before any check can return from the
  // test or write output of its own.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(result);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Slurp("out.tif"), "the old one");
  for (const char* name : {"out-1.png", "out-2.png", "out-3.png"}) {
    EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
  }
}

}  // namespace
}  // namespace qxfax::test
