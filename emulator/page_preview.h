// A PNG preview of each page of a received TIFF, for viewers and browsers:
// the pages a far end sent are dots in whatever TIFF its fax stack wrote,
// and a PNG beside each shows them without a fax viewer.
#pragma once

#include <string>

namespace qxfax::emulator {

// The longest page previewed, in rows: over a metre at fine resolution,
// where a far end's page may be as long as it likes.
constexpr unsigned MOST_PREVIEW_ROWS = 8192;

// Writes the first page of the TIFF at tiff_path as a 1-bit PNG at
// png_path, 1728 dots wide (a wider B4 or A3 page is cut to A4's width), mode 0600, made new (an existing file is not replaced). Returns
// whether it is written; when not, error says why and no file is left.
bool WritePreview(const std::string& tiff_path, const std::string& png_path, std::string& error);

// Returns how many pages (directories) the TIFF at path holds: 0 when it is
// no TIFF libtiff reads.
unsigned TiffPageCount(const std::string& path);

}  // namespace qxfax::emulator
