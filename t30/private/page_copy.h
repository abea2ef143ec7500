// A received page taken out of the file SpanDSP writes every page of a call
// into, as a TIFF Class F file of its own.
#pragma once

#include <string>

namespace qxfax::t30 {

// Copies page index (from 0) of the TIFF at from into a new file at to
// (created, never replaced: mode 0600, not through a symbolic link), coded
// T.4 1-D with the fax tags and the page's own resolution, and sender (the
// far end's identifier) as its ImageDescription, where fax software such
// as HylaFAX's faxinfo looks for who sent a page, unless sender is empty.
// Returns whether it did; error says why not, and nothing is left at to.
bool CopyTiffPage(const std::string& from, unsigned index, const std::string& to,
                  const std::string& sender, std::string& error);

}  // namespace qxfax::t30
