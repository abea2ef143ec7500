// What faxboard makes of each fax it sends, besides its bytes: which pages
// (--pages), at what resolution (--resolution), on what paper (--paper), and
// how many at most (--max-pages).
#pragma once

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

}  // namespace qxfax::emulator
