// A fax page as a PNG, through libpng, for viewers and browsers: the same
// dots as its TIFF page, 1-bit grey, with the page's dots per metre so that
// a viewer shows a normal-resolution page at its true height.
#pragma once

#include <string>

#include "pages/geometry.h"
#include "pages/page_image.h"

namespace qxfax::pages {

// Writes page to fd, which stays open. Returns false, with libpng's or the
// system's complaint in error, when it cannot.
bool WritePng(int fd, const PageImage& page, Resolution resolution, std::string& error);

}  // namespace qxfax::pages
