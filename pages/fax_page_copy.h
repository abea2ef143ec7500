// One page of a fax file written as a TIFF Class F file of its own: the
// fields every Class F page of ours carries, the rows decoded and coded
// again as T.4 1-D, and nothing left behind when it fails. The received
// pages of a call and of HylaFAX's queue both come out through here.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>

namespace qxfax::pages {

// A fax page is 1728 dots wide at most for A4 (2432 for A3), and a long
// page in fine is a few thousand rows; these are well past both.
constexpr uint32_t MOST_FAX_DOTS = 4864;
constexpr uint32_t MOST_FAX_ROWS = 65535;

// Sets the fields that say how a page of width x rows is coded: 1 bit,
// CCITT Group 3 one-dimensional in Class F, msb first, one strip.
void SetClassFCoding(TIFF* tif, uint32_t width, uint32_t rows, uint16_t photometric);

// What differs between the files a page is copied from.
struct FaxPageCopy {
  std::string page;    // how messages name the page read: "page 3"
  std::string sender;  // the far end's identifier, as ImageDescription; empty: no tag
  // Refuse a page that is not 1 bit and 1 sample, 1 to MOST_FAX_DOTS wide
  // and 1 to MOST_FAX_ROWS long, before anything is made at to: the file
  // came from outside and may hold any picture.
  bool check_fax_page = false;
  // Write a resolution filed in centimetres in inches, as fax software
  // reads it; otherwise the resolution and its unit go as they were read.
  bool in_inches = false;
};

// Writes the page in's current directory holds into a new file at to
// (created, never replaced: mode 0600, not through a symbolic link), coded
// T.4 1-D with the fax tags and the page's own size, resolution and
// photometric. Returns whether it is there whole; when not, error says
// why and nothing is left at to.
bool CopyFaxPage(TIFF* in, const std::string& to, const FaxPageCopy& how, std::string& error);

}  // namespace qxfax::pages
