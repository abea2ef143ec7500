// The three-entry menu with its highlight bar.
#pragma once

#include <cstdint>

#include "demokit/layout.h"
#include "demokit/text_screen.h"
#include "platform/keyboard.h"

namespace qxfax::demokit {

constexpr int16_t MENU_ESCAPED = -1;

// Shows the menu with entry initial (0 to 2) highlighted and moves the bar
// with the up and down keys. Returns the entry chosen with Enter, or -1 for
// Esc; TextAttribute is back at 7 either way.
int16_t MenuSelect(TextScreen& screen, platform::Keyboard& keyboard, int16_t initial);

}  // namespace qxfax::demokit
