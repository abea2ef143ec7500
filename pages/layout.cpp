#include "pages/layout.h"

namespace qxfax::pages {

namespace {

constexpr uint8_t TAB = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t CR = 0x0D;
constexpr unsigned TAB_STOP = 8;

}  // namespace

void TextLayout::EndLine() {
  ++line_;
  column_ = 0;
}

void TextLayout::NewPage(LayoutSink& sink) {
  ++breaks_;
  sink.PageBreak();
}

void TextLayout::Feed(std::span<const uint8_t> text, LayoutSink& sink) {
  for (uint8_t byte : text) {
    bool after_cr = after_cr_;
    after_cr_ = false;
    switch (byte) {
      case CR:
        EndLine();
        after_cr_ = true;
        continue;
      case LF:
        if (!after_cr) EndLine();
        continue;
      case FF:
        NewPage(sink);
        line_ = 0;
        column_ = 0;
        continue;
      case TAB:
        // A full line wraps first, as a glyph would.
        if (column_ >= columns_) EndLine();
        column_ = (column_ / TAB_STOP + 1) * TAB_STOP;
        if (column_ > columns_) column_ = columns_;
        continue;
      default:
        break;
    }
    // Wrapping and the page's end wait for a glyph to place, so that a line
    // of exactly 80 and its line end make one line, and a full page with
    // nothing after it makes no blank page.
    if (column_ >= columns_) EndLine();
    while (line_ >= lines_) {
      NewPage(sink);
      line_ -= lines_;
    }
    sink.Glyph(line_, column_, byte);
    ++column_;
  }
}

}  // namespace qxfax::pages
