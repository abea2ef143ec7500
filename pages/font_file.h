// A board font read from its file, one way for faxboard's downloaded fonts
// and faxrender's --font: a regular file, not waited on (a FIFO or a device
// is no font), and nothing longer than the largest font is read.
#pragma once

#include <optional>
#include <string>

#include "pages/font.h"

namespace qxfax::pages {

// Why ReadFontFile gave no font.
enum class FontFileFault {
  UNREADABLE,  // error names the file and what stopped its reading
  NOT_A_FONT,  // error is ParseFont's reason: "it does not begin with ..."
};

// Reads the board font in the file at path; follow_links false refuses a
// symbolic link. Returns the font, or nothing with fault and error saying
// why.
std::optional<Font> ReadFontFile(const std::string& path, bool follow_links, FontFileFault& fault,
                                 std::string& error);

}  // namespace qxfax::pages
