// What faxboard makes of each fax it sends, besides its bytes: which pages
// (--pages), at what resolution (--resolution), on what paper (--paper), and
// how many at most (--max-pages).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pages/geometry.h"
#include "pages/render.h"

namespace qxfax::emulator {

struct PageOptions {
  bool tiff = true;
  bool png = true;
  pages::Resolution resolution = pages::Resolution::FINE;
  pages::Paper paper = pages::Paper::A4;
  // A fax of more pages gets none: form feeds cost the sender nothing, and
  // each page costs the disk.
  unsigned max_pages = pages::DEFAULT_MAX_PAGES;

  bool Wanted() const { return tiff || png; }
};

// Which of a fax's pages to set for its call. By default the whole fax,
// into its own "<stem>.tif", which its previews then match. A board that
// sends a long fax as it comes sets it in stretches, each a file of its own.
struct SentStretch {
  unsigned first = 1;              // the first page to set
  std::optional<uint64_t> prefix;  // only the fax's first bytes: the rest is still to come
  bool page_total = true;          // false: the headers say "P.n", the total not known
  std::string tiff;                // empty: "<stem>.tif"
  bool count_only = false;         // set nothing; count what the text fills
};

// What a setting for a call made.
struct SentSet {
  std::string tiff;       // empty when no page was set
  unsigned pages = 0;     // the pages set
  unsigned laid_out = 0;  // every page the text read fills, the last one included
};

}  // namespace qxfax::emulator
