// Setting DOS text into lines and pages, as a printer of the time did:
// CR LF, a lone LF or a lone CR end a line; FF starts a new page; TAB goes
// to the next multiple of 8 columns; a line longer than the page wraps; a
// page that is full goes on on the next. Every other byte is a glyph of its
// own, the control bytes and 128-255 included.
//
// The text may come in pieces of any size: a CR at the end of one piece and
// the LF at the start of the next are one line end.
#pragma once

#include <cstdint>
#include <span>

namespace qxfax::pages {

// What the layout hands on: glyphs where they stand, and the ends of pages.
class LayoutSink {
 public:
  virtual ~LayoutSink() = default;
  virtual void Glyph(unsigned line, unsigned column, uint8_t code) = 0;
  // The page so far is done; the next glyph goes on a new page.
  virtual void PageBreak() = 0;
};

class TextLayout {
 public:
  TextLayout(unsigned lines, unsigned columns) : lines_(lines), columns_(columns) {}

  void Feed(std::span<const uint8_t> text, LayoutSink& sink);
  // Returns the pages the text has filled so far: a text with no glyph at
  // all still fills one.
  unsigned Pages() const { return breaks_ + 1; }

 private:
  void EndLine();
  void NewPage(LayoutSink& sink);

  unsigned lines_;
  unsigned columns_;
  unsigned line_ = 0;
  unsigned column_ = 0;
  unsigned breaks_ = 0;
  bool after_cr_ = false;  // an LF now belongs to the CR before it
};

}  // namespace qxfax::pages
