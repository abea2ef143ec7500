#include "pages/builtin_font.h"

#include <string>

namespace qxfax::pages {

const Font& BuiltinFont() {
  // The font converter read these bytes back through ParseFont before it
  // wrote them, so they cannot fail here.
  static const Font font = [] {
    std::string error;
    return *ParseFont(BuiltinFontBytes(), error);
  }();
  return font;
}

}  // namespace qxfax::pages
