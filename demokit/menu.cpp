#include "demokit/menu.h"

#include "demokit/texts.h"

namespace qxfax::demokit {

namespace {

// Two arrow glyphs, then the keys' meanings; no line end, so it stays on its row.
constexpr char HELP_LINE[] =
    "\x18\x19 -Locate Menu Entry       <Enter>-Select Entry       <Esc>-Exit Program";

const char* Entry(int16_t index) { return TextTable[TEXT_MENU_FIRST + index]; }

void DrawEntry(TextScreen& screen, int16_t index, uint8_t attribute) {
  screen.TextAttribute = attribute;
  screen.PutText(MenuRow(index), MENU_COLUMN, Entry(index));
  screen.TextAttribute = ATTR_NORMAL;
}

}  // namespace

int16_t MenuSelect(TextScreen& screen, platform::Keyboard& keyboard, int16_t initial) {
  screen.ClearWindow(MENU_FIRST_ROW, INSIDE_LEFT, MENU_BOTTOM, INSIDE_RIGHT);
  screen.SetCursor(HELP_ROW, HELP_COLUMN);
  screen.WriteConsole({HELP_LINE, sizeof HELP_LINE - 1});
  for (int16_t i = 0; i < MENU_ENTRIES; ++i) {
    DrawEntry(screen, i, i == initial ? ATTR_HIGHLIGHT : ATTR_NORMAL);
  }
  int16_t current = initial;
  for (;;) {
    // An extended key comes as 0 and its scan code; the scan code is the key.
    // So H and P move the bar as the arrows do, whose scan codes they share.
    uint8_t key = keyboard.ReadChar();
    if (key == 0) key = keyboard.ReadChar();
    DrawEntry(screen, current, ATTR_NORMAL);
    switch (key) {
      case platform::KEY_ENTER:
        screen.ClearWindow(PANE_TOP, PANE_LEFT, PANE_BOTTOM, PANE_RIGHT);
        screen.ClearWindow(HELP_ROW, INSIDE_LEFT, HELP_ROW, INSIDE_RIGHT);
        return current;
      case platform::KEY_ESC:
        return MENU_ESCAPED;
      case platform::SCAN_UP:
        current = current == 0 ? MENU_ENTRIES - 1 : current - 1;
        break;
      case platform::SCAN_DOWN:
        current = current == MENU_ENTRIES - 1 ? 0 : current + 1;
        break;
      default:
        break;
    }
    DrawEntry(screen, current, ATTR_HIGHLIGHT);
  }
}

}  // namespace qxfax::demokit
