// A PC attribute byte as terminal colours.
#pragma once

#include <cstdint>

namespace qxfax::linux {

// What a terminal needs to show one attribute. Colours are in the terminal's
// order (red bit 0, green bit 1, blue bit 2); the PC's is the other way
// round, blue bit 0 to red bit 2.
struct AttributeStyle {
  int foreground;  // 0-7, or 8-15 for a bright colour where the terminal has 16
  int background;  // 0-7
  bool bold;       // a bright foreground on a terminal of 8 colours
  bool blink;
};

// Returns the style of attribute (bits 0-3 foreground, 3 the bright one;
// bits 4-6 background; bit 7 blink) for a terminal of colours colours.
AttributeStyle StyleOf(uint8_t attribute, int colours);

// The colour pair that stands for a style: the light grey on black of
// ordinary text is pair 0, so it is there even where pairs are few.
int PairOf(const AttributeStyle& style, int colours);

}  // namespace qxfax::linux
