#include "platform/linux/curses/attribute_style.h"

namespace qxfax::linux {

namespace {

// PC colour number to terminal colour number: swap the red and blue bits.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int LIGHT_GREY = 7;

}  // namespace

AttributeStyle StyleOf(uint8_t attribute, int colours) {
  const bool bright = (attribute & 0x08) != 0;
  AttributeStyle style{};
  style.foreground = kTerminalColour[attribute & 0x07];
  style.background = kTerminalColour[(attribute >> 4) & 0x07];
  style.blink = (attribute & 0x80) != 0;
  if (bright && colours >= 16) {
    style.foreground += 8;
  } else {
    style.bold = bright;
  }
  return style;
}

int PairOf(const AttributeStyle& style, int colours) {
  const int per_background = colours >= 16 ? 16 : 8;
  // Flipping the low bits puts light grey on black at 0 and keeps every
  // other pair distinct.
  return (style.background * per_background + style.foreground) ^ LIGHT_GREY;
}

}  // namespace qxfax::linux
