/*
 * Joins the bounded file read to ParseFont and sorts a failure by which of the two steps refused;
 * fault is left untouched on success.
 */
#include "pages/font_file.h"

#include "platform/linux/file_io.h"

namespace qxfax::pages {

std::optional<Font> ReadFontFile(const std::string& path, bool follow_links, FontFileFault& fault,
                                 std::string& error) {
  linux::ReadRules rules;
  // The largest sizes the format allows: 16 + 256 * 64 * 3 = 49168 bytes.
  rules.most = FontFileLength(FONT_MAX_WIDTH, FONT_MAX_HEIGHT, FONT_MAX_GLYPHS);
  rules.follow_links = follow_links;
  rules.regular_only = true;
  auto bytes = linux::ReadFile(path, rules, error);
  if (!bytes) {
    fault = FontFileFault::UNREADABLE;
    return std::nullopt;
  }
  auto font = ParseFont(*bytes, error);
  if (!font) fault = FontFileFault::NOT_A_FONT;
  return font;
}

}  // namespace qxfax::pages
