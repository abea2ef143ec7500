// What faxboard makes of each fax it sends, besides its bytes: which pages
// (--pages), at what resolution (--resolution), on what paper (--paper).
#pragma once

#include "emulator/pages/geometry.h"

namespace qxfax::emulator {

struct PageOptions {
  bool tiff = true;
  bool png = true;
  pages::Resolution resolution = pages::Resolution::FINE;
  pages::Paper paper = pages::Paper::A4;

  bool Wanted() const { return tiff || png; }
};

}  // namespace qxfax::emulator
