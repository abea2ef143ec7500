// A fax page as a PNG, for viewers and browsers: the same dots as its TIFF
// page, 1-bit grey, with the dots per metre. A normal-resolution page has
// each row twice, so that a viewer that ignores the dots per metre does not
// show it squashed to half its height; its TIFF keeps the fax's own rows.
// The image data is coded by PngDeflate (png_deflate.h), cheap rather than
// small.
#pragma once

#include <string>

#include "pages/geometry.h"
#include "pages/page_image.h"

namespace qxfax::pages {

// Returns how many rows page's PNG has at resolution.
unsigned PngRows(const PageImage& page, Resolution resolution);

// Writes page to fd, which stays open. Returns false, with the system's
// complaint in error, when it cannot.
bool WritePng(int fd, const PageImage& page, Resolution resolution, std::string& error);

}  // namespace qxfax::pages
