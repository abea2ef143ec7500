// Pages a faxboard left unfinished when it died: a record whose last
// "pages:" line still says they are being set, and the temporary files the
// page setter writes before a file is whole. A faxboard starting on the
// outbox marks those records and takes those files away, and says so.
#pragma once

#include <string>
#include <string_view>

namespace qxfax::emulator {

// The record's line while the page setter works on a fax.
constexpr std::string_view PAGES_BEING_SET = "pages: being set";
// What a record that still said so gets when a faxboard finds it later.
constexpr std::string_view PAGES_STOPPED = "pages: none (faxboard stopped while they were set)";

// Looks through the outbox dir for pages of a faxboard that stopped while
// it set them. Only what is provably dead is touched: the page setter holds
// a lock on a fax's record while it sets its pages, so a record this call
// can lock belongs to no live board. Such a record whose last "pages:" line
// is PAGES_BEING_SET gets PAGES_STOPPED below it, and the temporary page
// files of its fax are removed; a temporary file whose fax has no record
// is named and left. Returns one line for the report, or "" when there was
// nothing to find.
std::string MarkUnfinishedPages(const std::string& dir);

}  // namespace qxfax::emulator
