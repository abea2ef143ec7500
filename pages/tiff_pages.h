// Fax pages as TIFF Class F, through libtiff: one directory a page, 1728
// dots wide, 1 bit, min-is-white, CCITT Group 3 one-dimensional (T.4 MH)
// with the fax tags.
//
// Each page is coded on whatever thread set it (EncodePage, mh_coder.h),
// and the file takes the coded pages in order (TiffWriter::Append), so that
// pages can be coded side by side.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/geometry.h"
#include "pages/mh_coder.h"

namespace qxfax::pages {

// The most pages a TIFF holds: its PageNumber tag counts in 16 bits.
constexpr unsigned MAX_TIFF_PAGES = 65535;

struct PageTags {
  Resolution resolution = Resolution::FINE;
  unsigned page = 1;    // counted from 1; the tag counts from 0, as TIFF does
  unsigned pages = 1;   // 0: the total is not known
  std::time_t time = 0; // the DateTime tag: local time, years 0 to 9999
  // The sending station's identifier, as the ImageDescription tag, where
  // HylaFAX's faxinfo and the fax viewers look for the sender; empty: no tag.
  std::string sender;
};

class TiffWriter {
 public:
  ~TiffWriter();
  // Writes a TIFF file to fd, which stays open and the caller's, so that
  // the caller sees whether it reaches the disk and closes; name is for
  // messages. Returns nothing, with libtiff's complaint in error, when it
  // cannot.
  static std::unique_ptr<TiffWriter> Open(int fd, const std::string& name, std::string& error);

  // Adds a page coded by EncodePage, rows long; tags.page and tags.pages
  // at most MAX_TIFF_PAGES. Returns false, with why in error (the system's
  // reason for a write that failed), when the file does not take it.
  bool Append(std::span<const uint8_t> coded, unsigned rows, const PageTags& tags,
              std::string& error);
  // Finishes the file. Returns false, with why in error, when it fails.
  bool Close(std::string& error);

 private:
  TiffWriter() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

}  // namespace qxfax::pages
