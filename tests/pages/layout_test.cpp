// DOS text into lines and pages: line ends, tabs, wrapping, form feeds, full
// pages, and every other byte as a glyph.
#include "pages/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pages/geometry.h"

namespace qxfax::test {
namespace {

using pages::TEXT_COLUMNS;
using pages::TextLayout;

// What the layout did, as text: "A@1,0" for a glyph at line 1, column 0,
// "|" for a page break.
class Transcript final : public pages::LayoutSink {
 public:
  void Glyph(unsigned line, unsigned column, uint8_t code) override {
    // Written as a character, not a number, so a blank in the text would look like the space
    // between two items; the cases read through a Transcript have none.
    Add(std::string(1, static_cast<char>(code)) + "@" + std::to_string(line) + "," +
        std::to_string(column));
  }
  void PageBreak() override { Add("|"); }
  std::string text;

 private:
  void Add(const std::string& item) { text += (text.empty() ? "" : " ") + item; }
};

struct LayoutCase {
  const char* name;
  std::string text;
  unsigned lines;  // a page's lines
  std::string events;
  // What Pages() must return: one more than the page breaks, so 1 even for an empty text.
  unsigned pages;
};

std::string Xs(std::size_t n) { return std::string(n, 'x'); }

// The transcript of the last glyphs only: a long line's first 80 are no news.
std::string Tail(const std::string& events, std::size_t items) {
  // Steps back one space per item and returns what follows the last one found. With "a@0,0 b@1,0 |
  // c@0,0" and 2 items it stops at the space before the bar and returns "| c@0,0". When there are
  // fewer items than asked for, rfind finds no space and the whole of events comes back. items
  // must be at least 1.
  std::size_t at = events.size();
  for (std::size_t i = 0; i < items && at != std::string::npos && at > 0; ++i) {
    at = events.rfind(' ', at - 1);
  }
  return at == std::string::npos ? events : events.substr(at + 1);
}

TEST(Layout, LineEndsTabsWrapsAndPages) {
  // A full page is not broken at once: the break comes only with something that needs the next
  // page. So "a\nb\n" on two lines stays one page, and a form feed after it makes one break, not
  // two. In "a\nb\n\n\nc" the third line end breaks to page 2 and uses its first line, the fourth
  // uses its second, and c breaks again to page 3.
  const LayoutCase kCases[] = {
      {"CR LF ends a line", "AB\r\nC", 66, "A@0,0 B@0,1 C@1,0", 1},
      {"a lone LF ends a line", "A\nB", 66, "A@0,0 B@1,0", 1},
      {"a lone CR ends a line", "A\rB", 66, "A@0,0 B@1,0", 1},
      {"LF then CR are two ends", "A\n\rB", 66, "A@0,0 B@2,0", 1},
      {"CR CR LF: a lone CR, then CR LF", "A\r\r\nB", 66, "A@0,0 B@2,0", 1},
      {"a blank line between", "A\r\n\r\nB", 66, "A@0,0 B@2,0", 1},
      {"TAB at column 0", "\tA", 66, "A@0,8", 1},
      {"TAB within the first stop", "1234567\tA", 66, "1@0,0 2@0,1 3@0,2 4@0,3 5@0,4 6@0,5 "
                                                      "7@0,6 A@0,8", 1},
      {"TAB at a stop goes to the next", "12345678\tA", 66,
       "1@0,0 2@0,1 3@0,2 4@0,3 5@0,4 6@0,5 7@0,6 8@0,7 A@0,16", 1},
      {"FF starts a page", "A\fB", 66, "A@0,0 | B@0,0", 2},
      {"FF after a line end", "A\r\n\fB", 66, "A@0,0 | B@0,0", 2},
      {"only form feeds", "\f\f\f", 66, "| | |", 4},
      {"an empty document is one page", "", 66, "", 1},
      {"a full page goes on on the next", "a\nb\nc", 2, "a@0,0 b@1,0 | c@0,0", 2},
      {"a full page and nothing after: no blank page", "a\nb\n", 2, "a@0,0 b@1,0", 1},
      {"a full page and a form feed: one break", "a\nb\n\fc", 2, "a@0,0 b@1,0 | c@0,0", 2},
      {"blank lines past the bottom go on", "a\nb\n\n\nc", 2, "a@0,0 b@1,0 | | c@0,0", 3},
      {"a TAB on the next page keeps its column", "a\nb\n\tc", 2, "a@0,0 b@1,0 | c@0,8", 2},
  };
  for (const auto& c : kCases) {
    // A new layout for each case, as it carries its line, column and page count on from one Feed
    // to the next.
    TextLayout layout(c.lines, TEXT_COLUMNS);
    Transcript transcript;
    layout.Feed(std::span(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                transcript);
    EXPECT_EQ(transcript.text, c.events) << c.name;
    EXPECT_EQ(layout.Pages(), c.pages) << c.name;
  }
}

TEST(Layout, LongLinesWrapAtColumn80) {
  // Wrapping waits in the same way: the 80th glyph leaves the line full, and only a further glyph
  // or TAB moves on. That is why a CR LF after 80 glyphs gives no blank line. A TAB from column 79
  // stops at 80 and y wraps to column 0, while a TAB on a full line wraps first and then goes to
  // column 8.
  const LayoutCase kCases[] = {
      {"81 glyphs: the 81st begins the next line", Xs(80) + "y", 66, "x@0,79 y@1,0", 1},
      {"80 glyphs and CR LF make one line", Xs(80) + "\r\ny", 66, "x@0,79 y@1,0", 1},
      {"a TAB fills the line to 80", Xs(79) + "\ty", 66, "x@0,78 y@1,0", 1},
      {"a TAB on a full line wraps first", Xs(80) + "\ty", 66, "x@0,79 y@1,8", 1},
      {"a wrap past the last line starts a page", "a\n" + Xs(81), 2, "x@1,79 | x@0,0", 2},
  };
  for (const auto& c : kCases) {
    TextLayout layout(c.lines, TEXT_COLUMNS);
    Transcript transcript;
    layout.Feed(std::span(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
                transcript);
    // Items are parted by single spaces, so there is one more item than spaces: "x@1,79 | x@0,0"
    // has two spaces and three items.
    std::size_t items = std::count(c.events.begin(), c.events.end(), ' ') + 1;
    EXPECT_EQ(Tail(transcript.text, items), c.events) << c.name;
    EXPECT_EQ(layout.Pages(), c.pages) << c.name;
  }
}

TEST(Layout, ACrAtTheEndOfOnePieceAndAnLfAtTheStartOfTheNextAreOneLineEnd) {
  TextLayout layout(66, TEXT_COLUMNS);
  Transcript transcript;
  const uint8_t first[] = {'A', '\r'};
  const uint8_t second[] = {'\n', 'B'};
  // The CR ends the line in this piece, and the layout has to remember it until the next Feed.
  // Were the LF taken as a second line end, B would stand at 2,0.
  layout.Feed(first, transcript);
  layout.Feed(second, transcript);
  EXPECT_EQ(transcript.text, "A@0,0 B@1,0");
}

// Control bytes and 128-255 are glyphs of their own, each in the next
// column; only CR, LF, FF and TAB act.
TEST(Layout, EveryOtherByteIsAGlyph) {
  std::vector<uint8_t> text;
  // An int, since a uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    if (code != '\t' && code != '\n' && code != '\f' && code != '\r') {
      text.push_back(static_cast<uint8_t>(code));
    }
  }
  struct Placed {
    unsigned line, column;
    uint8_t code;
  };
  // Keeps line, column and code as numbers, because byte 32 in a Transcript could not be told from
  // its separator.
  class Collect final : public pages::LayoutSink {
   public:
    void Glyph(unsigned line, unsigned column, uint8_t code) override {
      placed.push_back({line, column, code});
    }
    void PageBreak() override { ++breaks; }
    std::vector<Placed> placed;
    int breaks = 0;
  } collect;
  TextLayout layout(66, TEXT_COLUMNS);
  layout.Feed(text, collect);
  // Stops the test on a difference, as the loop below indexes placed by the length of text.
  ASSERT_EQ(collect.placed.size(), text.size());
  EXPECT_EQ(collect.breaks, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(collect.placed[i].code, text[i]);
    EXPECT_EQ(collect.placed[i].line, i / TEXT_COLUMNS) << int(text[i]);
    EXPECT_EQ(collect.placed[i].column, i % TEXT_COLUMNS) << int(text[i]);
  }
}

}  // namespace
}  // namespace qxfax::test
