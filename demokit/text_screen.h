// The eight screen primitives all of demokit's drawing goes through, and the
// current attribute they draw with.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace qxfax::demokit {

// Attribute values the program draws with.
constexpr uint8_t ATTR_NORMAL = 7;      // light grey on black: ordinary text, every blank
constexpr uint8_t ATTR_FRAME = 14;      // yellow on black: frame and separators
constexpr uint8_t ATTR_TITLE = 15;      // bright white on black: title and version
constexpr uint8_t ATTR_HIGHLIGHT = 112; // black on light grey: the chosen menu entry

// Code page 437 box pieces.
constexpr uint8_t BOX_TOP_LEFT = 213;      // double line meets single side
constexpr uint8_t BOX_DOUBLE = 205;
constexpr uint8_t BOX_TOP_RIGHT = 184;
constexpr uint8_t BOX_SIDE = 179;
constexpr uint8_t BOX_BOTTOM_LEFT = 212;
constexpr uint8_t BOX_BOTTOM_RIGHT = 190;
constexpr uint8_t BOX_JOINT_LEFT = 195;    // a separator's ends join a single side
constexpr uint8_t BOX_SINGLE = 196;
constexpr uint8_t BOX_JOINT_RIGHT = 180;

// Rows and columns are signed 16-bit values as the callers compute them; only
// their low byte reaches the screen, as only the low byte reaches the BIOS.
// Each primitive hands the screen every input it needs, so nothing carries
// over from one call to the next.
class TextScreen {
 public:
  explicit TextScreen(platform::Screen& screen) : screen_(screen) {}

  // The attribute PutChar writes with. Callers that change it set it back to
  // ATTR_NORMAL when their piece of drawing is done.
  uint8_t TextAttribute = ATTR_NORMAL;

  void ClearScreen();
  void ClearWindow(int16_t top, int16_t left, int16_t bottom, int16_t right);
  void ScrollWindowUp(int16_t top, int16_t left, int16_t bottom, int16_t right);
  void SetCursor(int16_t row, int16_t column);
  // Shows the code's glyph under the cursor; control codes are shown, not obeyed.
  void PutChar(int16_t character);
  // Writes text up to its NUL along one row, placing the cursor before every
  // character, so the cursor ends on the last character written.
  void PutText(int16_t row, int16_t column, const char* text);
  // The same, writing no more than max_length characters.
  void PutText(int16_t row, int16_t column, const char* text, int16_t max_length);
  void DrawFrame(int16_t top, int16_t left, int16_t bottom, int16_t right);
  void DrawSeparator(int16_t row, int16_t column, int16_t width);

  // Console output at the cursor: takes the attribute the cells already have.
  void WriteConsole(std::string_view text);

 private:
  void PutAt(int16_t row, int16_t column, uint8_t character);

  platform::Screen& screen_;
};

}  // namespace qxfax::demokit
