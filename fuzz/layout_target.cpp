// The text layout, on any bytes a program sends as a fax's text: CR, LF,
// FF and TAB among bytes 0-255, in pieces of any size. The first three
// bytes choose the page: lines and columns (each 1 to 256, as a font and
// a page can make them) and where the text is cut in two pieces; the rest
// is the text.
// Never: a glyph outside the page, a glyph out of reading order on its
// page, a glyph lost or made up (every byte but CR, LF, FF and TAB is one),
// a page count other than the breaks plus one, fewer pages than form feeds
// plus one, or a text that sets differently when it comes in two pieces.
#include <span>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "pages/layout.h"

using namespace qxfax::pages;

namespace {

struct Event {
  bool page_break;
  unsigned line, column;
  uint8_t code;
  bool operator==(const Event&) const = default;
};

class Recorder : public LayoutSink {
 public:
  Recorder(unsigned lines, unsigned columns) : lines_(lines), columns_(columns) {}

  void Glyph(unsigned line, unsigned column, uint8_t code) override {
    FUZZ_CHECK(line < lines_ && column < columns_);
    FUZZ_CHECK(!placed_on_page_ || line > last_line_ ||
               (line == last_line_ && column > last_column_));
    placed_on_page_ = true;
    last_line_ = line;
    last_column_ = column;
    events.push_back({false, line, column, code});
  }
  void PageBreak() override {
    ++breaks;
    placed_on_page_ = false;
    events.push_back({true, 0, 0, 0});
  }

  std::vector<Event> events;
  unsigned breaks = 0;

 private:
  unsigned lines_, columns_;
  bool placed_on_page_ = false;
  unsigned last_line_ = 0, last_column_ = 0;
};

bool IsControl(uint8_t byte) { return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qxfax::fuzz::Input input({data, size});
  unsigned lines = input.Byte() + 1u;
  unsigned columns = input.Byte() + 1u;
  uint8_t cut = input.Byte();
  std::span<const uint8_t> text = input.Rest();

  TextLayout whole(lines, columns);
  Recorder one(lines, columns);
  whole.Feed(text, one);

  std::vector<uint8_t> glyphs;
  unsigned form_feeds = 0;
  for (uint8_t byte : text) {
    if (!IsControl(byte)) glyphs.push_back(byte);
    if (byte == 0x0C) ++form_feeds;
  }
  std::vector<uint8_t> placed;
  for (const Event& event : one.events) {
    if (!event.page_break) placed.push_back(event.code);
  }
  FUZZ_CHECK(placed == glyphs);
  FUZZ_CHECK(whole.Pages() == one.breaks + 1);
  FUZZ_CHECK(whole.Pages() >= form_feeds + 1);

  // The same text in two pieces: a CR LF split between them is still one
  // line end.
  std::size_t at = text.empty() ? 0 : cut % (text.size() + 1);
  TextLayout pieces(lines, columns);
  Recorder two(lines, columns);
  pieces.Feed(text.first(at), two);
  pieces.Feed(text.subspan(at), two);
  FUZZ_CHECK(two.events == one.events);
  FUZZ_CHECK(pieces.Pages() == whole.Pages());
  return 0;
}
