// Where everything stands on the 80 x 25 screen: the frame and its three
// separators, the title, the log pane, the menu, row 18 and the help row.
// The frame follows the screen's size; the heading is fixed below its top
// edge and the help row and row 18 above its bottom edge, and the log pane
// takes every row between them.
#pragma once

#include <cstdint>

#include "platform/screen.h"

namespace qxfax::demokit {

// The frame takes every column and every row but the last, which stays empty
// below it. The separators run its whole width, so their ends meet its sides.
constexpr int16_t FRAME_TOP = 0;
constexpr int16_t FRAME_LEFT = 0;
constexpr int16_t FRAME_BOTTOM = platform::SCREEN_ROWS - 2;   // 23
constexpr int16_t FRAME_RIGHT = platform::SCREEN_COLUMNS - 1;  // 79
constexpr int16_t FRAME_WIDTH = FRAME_RIGHT - FRAME_LEFT + 1;  // 80

// What the program writes and blanks inside the frame starts two columns in
// from its left side and ends beside its right side.
constexpr int16_t INSIDE_LEFT = FRAME_LEFT + 2;   // 2
constexpr int16_t INSIDE_RIGHT = FRAME_RIGHT - 1;  // 78

// The heading: title and version on the two rows under the top edge, where
// they have always stood, and the first separator below them.
constexpr int16_t TITLE_ROW = FRAME_TOP + 1;  // 1
constexpr int16_t TITLE_COLUMN = 25;
constexpr int16_t VERSION_ROW = TITLE_ROW + 1;  // 2
constexpr int16_t VERSION_COLUMN = 32;
constexpr int16_t HEADING_SEPARATOR_ROW = VERSION_ROW + 1;  // 3

// The help row under the last separator, just above the bottom edge. The
// prompt to press a key stands there first; the menu's help line covers it.
constexpr int16_t HELP_ROW = FRAME_BOTTOM - 1;  // 22
constexpr int16_t HELP_COLUMN = 3;
constexpr int16_t PROMPT_ROW = HELP_ROW;
constexpr int16_t PROMPT_COLUMN = 28;
constexpr int16_t HELP_SEPARATOR_ROW = HELP_ROW - 1;  // 21

// Three rows between the pane and the help row, of which only the first is
// used: the number and header line during a transmission, the station
// identifier at the end. Its texts' columns leave one blank behind their
// labels, "BUFFER_AREA:" and "FAX ID:".
constexpr int16_t INFO_ROWS = 3;
constexpr int16_t PANE_SEPARATOR_ROW = HELP_SEPARATOR_ROW - INFO_ROWS - 1;  // 17
constexpr int16_t INFO_ROW = PANE_SEPARATOR_ROW + 1;  // 18
constexpr int16_t BUFFER_LABEL_COLUMN = INSIDE_LEFT;
constexpr int16_t BUFFER_TEXT_COLUMN = 15;
// A long number runs from its column to the screen's last one.
constexpr int16_t BUFFER_TEXT_ROOM = platform::SCREEN_COLUMNS - BUFFER_TEXT_COLUMN;  // 65
constexpr int16_t FAX_ID_LABEL_COLUMN = INSIDE_LEFT;
constexpr int16_t FAX_ID_COLUMN = 10;

// The log pane between the first two separators: the status line naming the
// exchange, then one log line a row. The report of a line stands in the
// left half of the screen, the action in the right, each two columns in.
constexpr int16_t STATUS_ROW = HEADING_SEPARATOR_ROW + 1;  // 4
constexpr int16_t FIRST_LOG_ROW = STATUS_ROW + 1;          // 5
constexpr int16_t PANE_TOP = STATUS_ROW;  // the scroll takes the status line too
constexpr int16_t PANE_LEFT = INSIDE_LEFT;
constexpr int16_t PANE_BOTTOM = PANE_SEPARATOR_ROW - 1;  // 16
constexpr int16_t PANE_RIGHT = INSIDE_RIGHT;
constexpr int16_t LOG_LINES = PANE_BOTTOM - FIRST_LOG_ROW + 1;  // 12, rows 5 to 16
constexpr int16_t REPORT_COLUMN = INSIDE_LEFT;                       // 2
constexpr int16_t ACTION_COLUMN = platform::SCREEN_COLUMNS / 2 + REPORT_COLUMN;  // 42

// The menu inside the pane: its entries on every other row from the first
// log row. Each entry owns its row and the blank one beneath it, and the
// menu blanks them all when it comes up.
constexpr int16_t MENU_ENTRIES = 3;
constexpr int16_t MENU_FIRST_ROW = FIRST_LOG_ROW;
constexpr int16_t MENU_COLUMN = 6;
// Entry i stands on row 2i + 5. Returns that row.
constexpr int16_t MenuRow(int16_t entry) {
  return static_cast<int16_t>(MENU_FIRST_ROW + 2 * entry);
}
constexpr int16_t MENU_BOTTOM = MenuRow(MENU_ENTRIES) - 1;  // 10

// The start-up lines stand where the first two entries will, so the menu's
// blanking takes them away.
constexpr int16_t STARTUP_COLUMN = MENU_COLUMN;
constexpr int16_t CONFIG_LOADED_ROW = MenuRow(0);  // 5
constexpr int16_t BOARD_FOUND_ROW = MenuRow(1);    // 7

// Where the cursor is left on the cleared screen, for the system's prompt.
constexpr int16_t HOME_ROW = 0;
constexpr int16_t HOME_COLUMN = 0;

static_assert(MENU_BOTTOM < PANE_BOTTOM, "the menu stands inside the pane");

}  // namespace qxfax::demokit
