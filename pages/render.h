// A document set as fax pages: the text laid out in the font, the header
// line on every page, and the pages written as one TIFF and a PNG each.
//
// The document is read twice, once to count its pages (every header says
// "P.n/N") and once to set them; only a few pages are held at any time.
//
// A board that sends a long document as it comes sets it in stretches:
// the pages from one number on that the text so far fills, headed "P.n",
// as the total is not known yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pages/document_kind.h"
#include "pages/font.h"
#include "pages/geometry.h"
#include "pages/header_line.h"
#include "pages/output_files.h"
#include "pages/text_input.h"

namespace qxfax::pages {

// The most pages a fax may have unless a caller says otherwise. A page of
// form feeds costs the sender nothing and the disk about 13 KB; a thousand
// pages is more than any fax a person sends, and well inside the 16 bits of
// TIFF's PageNumber tag.
constexpr unsigned DEFAULT_MAX_PAGES = 1000;
// The most a caller may allow: the PageNumber tag counts pages in 16 bits.
constexpr unsigned MAX_PAGES_LIMIT = 65535;

// Why a document made no pages, beyond the words in error: the side that
// failed, so that a caller can answer a bad document apart from a disk that
// will not take its pages.
enum class RenderFailure {
  NONE,
  NOT_A_FILE,  // the document is no regular file (a device, a pipe): it cannot be read twice
  INPUT,       // the document could not be opened or read, or changed while it was set
  OUTPUT,      // a file could not be made, set or written
  TOO_LONG,    // more pages than max_pages; nothing was made
  GIVEN_UP,    // give_up was set; nothing is kept
};

// Whether the document may be reached through a symbolic link.
enum class DocumentLinks {
  FOLLOWED,  // a user's file, wherever the link points
  REFUSED,   // a file of the board's own folder, which holds no links
};

// How far a document is, for whoever waits on it on another thread, and a
// way to give it up. pages counts the document's pages once they are
// known (0 before); done counts the pages written so far; failure says,
// once RenderDocument has returned, why it made nothing (NONE when it made
// its pages).
struct RenderProgress {
  std::atomic<unsigned> pages{0};
  std::atomic<unsigned> done{0};
  std::atomic<bool> give_up{false};  // set: stop at the next page, keep nothing
  RenderFailure failure = RenderFailure::NONE;
};

struct RenderRequest {
  std::string document;        // the text to set, a file
  TextInput input = TextInput::CP437;  // what its bytes are
  DocumentLinks links = DocumentLinks::FOLLOWED;
  const Font* font = nullptr;  // nullptr: the built-in font
  HeaderFields header;
  Resolution resolution = Resolution::FINE;
  Paper paper = Paper::A4;
  std::string tiff;            // the TIFF to write; empty: none
  int tiff_fd = -1;            // >= 0: the TIFF goes to this descriptor once whole; tiff names it
  std::string png_stem;        // page n as "<png_stem>-n.png"; empty: none
  OutputMode mode = OutputMode::REPLACE;
  std::optional<unsigned> workers;  // nothing: DefaultWorkers; 0: all on this thread
  bool background = false;     // the workers yield to everything else
  unsigned max_pages = DEFAULT_MAX_PAGES;  // more: no pages at all, RenderFailure::TOO_LONG
  RenderProgress* progress = nullptr;      // nullptr: nobody watches, nobody gives up
  // A stretch of a document: pages before first_page are laid out and not
  // set. With prefix, only the document's first prefix bytes are read: the
  // rest is still to come, so the page they end on may still fill and is
  // not set either. page_total false: the headers say "P.n" and the TIFF's
  // PageNumber gives no total.
  unsigned first_page = 1;
  std::optional<uint64_t> prefix;
  bool page_total = true;
};

// What a document made.
struct RenderResult {
  unsigned pages = 0;              // the pages set (with no file asked for: counted)
  unsigned laid_out = 0;           // every page the text read fills, the last one included
  std::vector<std::string> files;  // what was written, the TIFF first
  // What the document looked like by its first bytes, when not like text:
  // it was set as text all the same, as it came.
  std::optional<DocumentKind> looks = std::nullopt;
  // UTF-8 input: how many characters had no glyph in page 437, broken
  // ones among them; each is set as STAND_IN_CODE.
  unsigned long long missing_glyphs = 0;
};

// Sets the document as the request says; a request for no file at all
// only counts its pages. Every name is looked at before
// any page is set (see PlanOutput), and every file is written whole under a
// temporary name before it takes its own (output_files.h); the TIFF first,
// then the PNGs, once every page is set. Returns what it made, or nothing
// when it failed: then nothing it wrote is left behind, no name that was
// there before is taken away, and error says why (for a document over
// max_pages, or over MAX_PAGES_LIMIT whatever max_pages says, exactly
// "N pages; at most M").
std::optional<RenderResult> RenderDocument(const RenderRequest& request, std::string& error);


// Returns the name of page n's PNG for stem.
std::string PngName(const std::string& stem, unsigned page);

}  // namespace qxfax::pages
