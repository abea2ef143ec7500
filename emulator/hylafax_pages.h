// A fax HylaFAX received, one TIFF of many pages in whatever coding the
// call used, split into the pages the board hands its program: each a
// single-page TIFF Class F (Modified Huffman), as a T.30 reception on the
// board's own line hands them over.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qxfax::emulator {

// HylaFAX keeps a received fax of any length; the board takes this many
// pages of one at most.
constexpr unsigned MOST_RECEIVED_PAGES = 1000;

// Writes each page of the TIFF at from as "<folder>/page-NNN.tif" (from
// 001, mode 0600, never over a file that is there). Returns the files'
// paths in page order, or nothing with error, none of them left.
std::optional<std::vector<std::string>> SplitReceivedPages(const std::string& from,
                                                           const std::string& folder,
                                                           std::string& error);

}  // namespace qxfax::emulator
