// The board's pages: each fax the outbox stores whole is set after its call,
// in the font the program downloaded or the built-in one, with its record
// listing the pages; a failure is one report line; and none of it holds up
// the board.
#include "emulator/page_setter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/outbox.h"
#include "pages/builtin_font.h"
#include "pages/geometry.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

using namespace emulator;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class PageSetterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-setter-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    outbox_ = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox_) << error;
  }
  void TearDown() override {
    setter_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The setter, wired to the outbox as faxboard wires them.
  PageSetter& Start(PageOptions options = {}, PageSetter::Render render = pages::RenderDocument) {
    Report report = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      report_.push_back(line);
    };
    setter_ = std::make_unique<PageSetter>(options, MakeStationId("FAXBOARD"), report, render);
    outbox_->SetOnStored([this](const StoredDocument& stored) {
      if (stored.kind == StoredKind::FONT) {
        setter_->FontStored(stored.stem);
      } else {
        setter_->FaxStored(stored.stem, stored.header, stored.started);
      }
    });
    return *setter_;
  }
  // A call's document stored whole, as the board stores it.
  void Store(StoredKind kind, const std::string& bytes) {
    auto entry = outbox_->Open(kind, CallInfo{kind == StoredKind::FAX ? "5553" : "", "", ""},
                               MakeStationId("FAR"), nullptr);
    ASSERT_TRUE(entry);
    std::string header = "A HEADER LINE" + std::string(48, ' ');
    if (kind == StoredKind::FAX) {
      ASSERT_TRUE(entry->Header(Bytes(header)));
    }
    ASSERT_TRUE(entry->Block(Bytes(bytes)));
    ASSERT_TRUE(entry->Finish());
  }
  std::string Out(const std::string& name) const { return dir_ + "/outbox/" + name; }
  std::vector<std::string> Reported() {
    std::lock_guard lock(mutex_);
    return report_;
  }
  bool Said(const std::string& text) {
    for (const auto& line : Reported()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string dir_;
  std::optional<Outbox> outbox_;
  std::unique_ptr<PageSetter> setter_;
  std::mutex mutex_;
  std::vector<std::string> report_;
};

TEST_F(PageSetterTest, AFaxStoredWholeIsSetAsPagesAndItsRecordListsThem) {
  Start().Drain();
  Store(StoredKind::FAX, "page one\fpage two");
  setter_->Drain();
  auto pages = ReadTiffPages(Out("fax-0001.tif"));
  ASSERT_EQ(pages.size(), 2u);
  for (int n : {1, 2}) {
    EXPECT_TRUE(ReadPngPage(Out("fax-0001-" + std::to_string(n) + ".png")).bits ==
                pages[n - 1].bits);
  }
  std::string record = ReadText(Out("fax-0001.txt"));
  EXPECT_NE(record.find("result: 0x00 Transmit Ok\n"), std::string::npos) << record;
  EXPECT_NE(record.find("pages: 2 pages (A4, fine, the built-in font)\n"
                        "page files: fax-0001.tif fax-0001-1.png fax-0001-2.png\n"),
            std::string::npos)
      << record;
  EXPECT_TRUE(Said("set fax-0001 as 2 pages (A4, fine, the built-in font)"));
  // The bytes stay as they came.
  EXPECT_EQ(ReadText(Out("fax-0001.bin")), "page one\fpage two");
}

// A PDF or an image sent as it came is set as text all the same; the report
// and the record say what it looked like, and text says nothing.
TEST_F(PageSetterTest, AFaxThatLooksLikeAFileOfAnotherKindIsSetAsTextAndSaysSo) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    const char* looks;  // nullptr: text, nothing said
  };
  const Case kCases[] = {
      {"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n", "a PDF file"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, "a JPEG image"},
      {"Dear Sir,\r\n%PDF-1.4\r\n", nullptr},
  };
  Start().Drain();
  unsigned n = 0;
  for (const auto& c : kCases) {
    char fax[16];
    std::snprintf(fax, sizeof fax, "fax-%04u", ++n);
    SCOPED_TRACE(fax);
    Store(StoredKind::FAX, c.bytes);
    setter_->Drain();
    EXPECT_EQ(ReadTiffPages(Out(std::string(fax) + ".tif")).size(), 1u);
    std::string record = ReadText(Out(std::string(fax) + ".txt"));
    std::string line = c.looks == nullptr ? "looks like:"
                                          : "looks like: "s + c.looks + "; set as text, as sent\n";
    EXPECT_EQ(record.find(line) != std::string::npos, c.looks != nullptr) << record;
    std::string said = std::string(fax) + " looks like " + (c.looks ? c.looks : "");
    EXPECT_EQ(Said(said), c.looks != nullptr);
  }
}

TEST_F(PageSetterTest, ABoardFontSetsTheFaxesThatFollowUntilTheBoardIsReset) {
  Start();
  pages::Font font = CheckerboardFont();
  auto font_bytes = pages::FontBytes(font);
  Store(StoredKind::FAX, "Q");
  Store(StoredKind::FONT, std::string(font_bytes.begin(), font_bytes.end()));
  Store(StoredKind::FAX, "Q");
  setter_->Reset();
  Store(StoredKind::FAX, "Q");
  setter_->Drain();
  const pages::Font& builtin = pages::BuiltinFont();
  struct Case {
    const char* fax;
    const pages::Font* font;
  };
  for (const Case& c : {Case{"fax-0001", &builtin}, Case{"fax-0002", &font}, Case{"fax-0003", &builtin}}) {
    auto pages = ReadTiffPages(Out(std::string(c.fax) + ".tif"));
    ASSERT_EQ(pages.size(), 1u) << c.fax;
    auto g = pages::MakeGeometry(*c.font, pages::Resolution::FINE, pages::Paper::A4);
    EXPECT_TRUE(ShowsGlyph(pages[0], g, *c.font, 0, 0, 'Q')) << c.fax;
  }
  EXPECT_TRUE(Said("font-0001.bin is a board font of 128 glyphs of 8 x 16 dots"));
  EXPECT_NE(ReadText(Out("fax-0002.txt")).find("the downloaded font font-0001.bin"),
            std::string::npos);
  EXPECT_TRUE(Said("reset: the faxes that follow are set in the built-in font"));
}

TEST_F(PageSetterTest, AFontNotInTheBoardsFormatIsKeptAndTheBuiltInFontSetsThePages) {
  Start();
  Store(StoredKind::FONT, "an old font of some other kind");
  Store(StoredKind::FAX, "Q");
  setter_->Drain();
  EXPECT_EQ(ReadText(Out("font-0001.bin")), "an old font of some other kind");
  EXPECT_TRUE(Said("font-0001.bin is kept, but it is no board font (it does not begin with "
                   "\"QXFONT\"): the faxes that follow are set in the built-in font"));
  auto pages = ReadTiffPages(Out("fax-0001.tif"));
  ASSERT_EQ(pages.size(), 1u);
  auto g = pages::MakeGeometry(pages::BuiltinFont(), pages::Resolution::FINE, pages::Paper::A4);
  EXPECT_TRUE(ShowsGlyph(pages[0], g, pages::BuiltinFont(), 0, 0, 'Q'));
}

// A font longer than the largest is not read whole, and the board says how
// long it is, not how much of it was read.
TEST_F(PageSetterTest, AFontLongerThanTheLargestIsKeptAndSaidWithItsLength) {
  Start();
  auto font_bytes = pages::FontBytes(CheckerboardFont());
  std::string longer(font_bytes.begin(), font_bytes.end());
  longer += std::string(
      pages::FontFileLength(pages::FONT_MAX_WIDTH, pages::FONT_MAX_HEIGHT, pages::FONT_MAX_GLYPHS),
      '\0');
  Store(StoredKind::FONT, longer);
  Store(StoredKind::FAX, "Q");
  setter_->Drain();
  EXPECT_TRUE(Said("font-0001.bin is kept, but it is no board font ("));
  EXPECT_TRUE(Said("font-0001.bin is too long: it is " + std::to_string(longer.size()) +
                   " bytes long"));
  EXPECT_TRUE(Said("the faxes that follow are set in the built-in font"));
  EXPECT_EQ(ReadTiffPages(Out("fax-0001.tif")).size(), 1u);
}

TEST_F(PageSetterTest, TheOptionsChooseTheFilesResolutionAndPaper) {
  struct Case {
    PageOptions options;
    bool tiff, png;
    unsigned rows;
  };
  const Case kCases[] = {
      {{true, false, pages::Resolution::FINE, pages::Paper::A4}, true, false, 2287},
      {{false, true, pages::Resolution::NORMAL, pages::Paper::A4}, false, true, 1143},
      {{true, true, pages::Resolution::NORMAL, pages::Paper::LETTER}, true, true, 1078},
  };
  int n = 0;
  for (const auto& c : kCases) {
    std::string fax = "fax-000" + std::to_string(++n);
    Start(c.options);
    Store(StoredKind::FAX, "text");
    setter_->Drain();
    EXPECT_EQ(std::filesystem::exists(Out(fax + ".tif")), c.tiff) << fax;
    EXPECT_EQ(std::filesystem::exists(Out(fax + "-1.png")), c.png) << fax;
    FaxPage page = c.tiff ? ReadTiffPages(Out(fax + ".tif")).at(0) : ReadPngPage(Out(fax + "-1.png"));
    // A normal page's PNG shows each of its rows twice; its TIFF does not.
    bool doubled = !c.tiff && c.options.resolution == pages::Resolution::NORMAL;
    EXPECT_EQ(page.rows, doubled ? 2 * c.rows : c.rows) << fax;
  }
}

TEST_F(PageSetterTest, AFailureIsOneReportLineAndTheFaxStaysAsItCame) {
  // Something takes the TIFF's name after the number was chosen, as a
  // second board sharing the outbox might: the outbox writes over nothing.
  Start({}, [](const pages::RenderRequest& request, std::string& error) {
    std::ofstream(request.tiff) << "someone else's";
    return pages::RenderDocument(request, error);
  });
  Store(StoredKind::FAX, "a\fb");
  setter_->Drain();
  int lines = 0;
  for (const auto& line : Reported()) lines += line.find("fax-0001") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(Said("cannot set the pages of fax-0001: cannot create"));
  EXPECT_TRUE(Said("fax-0001.bin stays as it came"));
  EXPECT_EQ(ReadText(Out("fax-0001.tif")), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(Out("fax-0001-1.png")));
  EXPECT_EQ(ReadText(Out("fax-0001.bin")), "a\fb");
  EXPECT_NE(ReadText(Out("fax-0001.txt")).find("\npages: none (cannot create"), std::string::npos);
}

// The outbox holds only what the board made: a link put in place of a
// fax's bytes is not followed to some file of the user's.
TEST_F(PageSetterTest, ALinkInPlaceOfAFaxIsNotFollowed) {
  std::ofstream(dir_ + "/elsewhere.txt") << "not the board's";
  Start({}, [this](const pages::RenderRequest& request, std::string& error) {
    std::filesystem::remove(request.document);
    std::filesystem::create_symlink(dir_ + "/elsewhere.txt", request.document);
    return pages::RenderDocument(request, error);
  });
  Store(StoredKind::FAX, "a\fb");
  setter_->Drain();
  EXPECT_TRUE(Said("cannot set the pages of fax-0001: cannot open " + Out("fax-0001.bin")));
  EXPECT_FALSE(std::filesystem::exists(Out("fax-0001.tif")));
  EXPECT_FALSE(std::filesystem::exists(Out("fax-0001-1.png")));
}

// The board's thread only hands over: while a fax's pages are being set,
// the next call is stored and ends as fast as without pages.
TEST_F(PageSetterTest, SettingPagesNeverHoldsUpTheNextCall) {
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  std::vector<std::string> set;
  std::mutex set_mutex;
  bool first = true;
  auto render = [&](const pages::RenderRequest& request, std::string&) {
    if (first) {
      first = false;
      entered.set_value();
      released.wait();
    }
    std::lock_guard lock(set_mutex);
    set.push_back(request.document.substr(request.document.rfind('/') + 1));
    return std::optional<pages::RenderResult>(pages::RenderResult{1, 1, {}, {}, 0});
  };
  Start({}, render);
  Store(StoredKind::FAX, "the first call");
  entered.get_future().wait();
  // The first fax's pages are still being set: the next call goes through.
  Store(StoredKind::FAX, "the next call");
  EXPECT_EQ(ReadText(Out("fax-0002.bin")), "the next call");
  EXPECT_NE(ReadText(Out("fax-0002.txt")).find("result: 0x00 Transmit Ok"), std::string::npos);
  release.set_value();
  setter_->Drain();
  EXPECT_EQ(set, (std::vector<std::string>{"fax-0001.bin", "fax-0002.bin"}));
}

TEST_F(PageSetterTest, AFaxHandedOverBeforeTheStopStillGetsItsPages) {
  Start();
  Store(StoredKind::FAX, "sent just before the stop");
  setter_.reset();
  EXPECT_EQ(ReadTiffPages(Out("fax-0001.tif")).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Out("fax-0001-1.png")));
}

TEST_F(PageSetterTest, AFaxOverThePageLimitGetsNoPagesAndItsRecordSaysWhy) {
  PageOptions options;
  options.max_pages = 3;
  Start(options);
  Store(StoredKind::FAX, "1\f2\f3");
  Store(StoredKind::FAX, "1\f2\f3\f4\f5");
  setter_->Drain();
  EXPECT_EQ(ReadTiffPages(Out("fax-0001.tif")).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Out("fax-0002.tif")));
  EXPECT_FALSE(std::filesystem::exists(Out("fax-0002-1.png")));
  std::string record = ReadText(Out("fax-0002.txt"));
  EXPECT_NE(record.find("\npages: none (5 pages; at most 3)\n"), std::string::npos) << record;
  int lines = 0;
  for (const auto& line : Reported()) lines += line.find("fax-0002") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(Said("cannot set the pages of fax-0002: 5 pages; at most 3"));
}

// The record tells how the pages stand while they are set, and a stop that
// gives them up takes the fax being set and every fax not begun.
TEST_F(PageSetterTest, AGiveUpTakesThePagesBeingSetAndEveryFaxNotBegun) {
  std::promise<void> entered;
  std::string record_while_set;
  std::vector<std::string> set;
  auto render = [&](const pages::RenderRequest& request, std::string& error) {
    std::string name = request.document.substr(request.document.rfind('/') + 1);
    set.push_back(name);
    if (name != "fax-0001.bin") return std::optional<pages::RenderResult>();
    record_while_set = ReadText(Out("fax-0001.txt"));
    request.progress->pages = 100;
    request.progress->done = 7;
    entered.set_value();
    while (!request.progress->give_up) std::this_thread::yield();
    request.progress->failure = pages::RenderFailure::GIVEN_UP;
    error = "given up";
    return std::optional<pages::RenderResult>();
  };
  Start({}, render);
  Store(StoredKind::FAX, "being set when the stop comes");
  entered.get_future().wait();
  Store(StoredKind::FAX, "waiting");
  Store(StoredKind::FAX, "waiting too");
  EXPECT_NE(record_while_set.find("result: 0x00 Transmit Ok\n"), std::string::npos);
  EXPECT_TRUE(record_while_set.ends_with("\npages: being set\n")) << record_while_set;
  auto left = setter_->Left();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->fax, "fax-0001");
  EXPECT_EQ(left->pages, 100u);
  EXPECT_EQ(left->done, 7u);
  EXPECT_EQ(left->waiting, 2u);
  setter_->GiveUp();
  setter_->Drain();
  EXPECT_FALSE(setter_->Left());
  // The faxes not begun never were.
  EXPECT_EQ(set, std::vector<std::string>{"fax-0001.bin"});
  for (const char* fax : {"fax-0001", "fax-0002", "fax-0003"}) {
    std::string record = ReadText(Out(std::string(fax) + ".txt"));
    EXPECT_TRUE(record.ends_with("pages: none (given up at a stop)\n")) << record;
  }
  EXPECT_TRUE(Said("gave up the pages of fax-0001 at the stop, after 7 of 100"));
  EXPECT_TRUE(Said("gave up the pages of fax-0002, fax-0003 at the stop, before they were begun"));
  // What is handed over after the stop is set as ever.
  Store(StoredKind::FAX, "after");
  setter_->Drain();
  EXPECT_EQ(set.back(), "fax-0004.bin");
}

}  // namespace
}  // namespace qxfax::test
