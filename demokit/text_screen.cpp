#include "demokit/text_screen.h"

namespace qxfax::demokit {

namespace {

constexpr uint8_t Low(int16_t value) { return static_cast<uint8_t>(value & 0xFF); }

constexpr int16_t LAST_ROW = platform::SCREEN_ROWS - 1;
constexpr int16_t LAST_COLUMN = platform::SCREEN_COLUMNS - 1;

}  // namespace

void TextScreen::ClearScreen() { ClearWindow(0, 0, LAST_ROW, LAST_COLUMN); }

void TextScreen::ClearWindow(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  // A line count of 0 blanks the whole window; blanks are always plain grey,
  // whatever attribute the drawing is in.
  screen_.ScrollUp(0, ATTR_NORMAL, Low(top), Low(left), Low(bottom), Low(right));
}

void TextScreen::ScrollWindowUp(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  screen_.ScrollUp(1, ATTR_NORMAL, Low(top), Low(left), Low(bottom), Low(right));
}

void TextScreen::SetCursor(int16_t row, int16_t column) {
  screen_.SetCursor(Low(row), Low(column));
}

void TextScreen::PutChar(int16_t character) { screen_.WriteCell(Low(character), TextAttribute); }

void TextScreen::PutText(int16_t row, int16_t column, const char* text) {
  PutText(row, column, text, INT16_MAX);
}

void TextScreen::PutText(int16_t row, int16_t column, const char* text, int16_t max_length) {
  for (int16_t i = 0; i < max_length && text[i] != '\0'; ++i) {
    SetCursor(row, static_cast<int16_t>(column + i));
    PutChar(static_cast<uint8_t>(text[i]));
  }
}

void TextScreen::PutAt(int16_t row, int16_t column, uint8_t character) {
  SetCursor(row, column);
  PutChar(character);
}

void TextScreen::DrawFrame(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  // Signed differences and signed loops: a frame of width or height 0 or 1
  // draws only its corners, the later corner winning a shared cell.
  const int16_t width = static_cast<int16_t>(right - left);
  const int16_t height = static_cast<int16_t>(bottom - top);
  PutAt(top, left, BOX_TOP_LEFT);
  for (int16_t i = 1; i < width; ++i) PutAt(top, static_cast<int16_t>(left + i), BOX_DOUBLE);
  PutAt(top, right, BOX_TOP_RIGHT);
  for (int16_t i = 1; i < height; ++i) {
    PutAt(static_cast<int16_t>(top + i), left, BOX_SIDE);
    PutAt(static_cast<int16_t>(top + i), right, BOX_SIDE);
  }
  PutAt(bottom, left, BOX_BOTTOM_LEFT);
  for (int16_t i = 1; i < width; ++i) PutAt(bottom, static_cast<int16_t>(left + i), BOX_DOUBLE);
  PutAt(bottom, right, BOX_BOTTOM_RIGHT);
}

void TextScreen::DrawSeparator(int16_t row, int16_t column, int16_t width) {
  PutAt(row, column, BOX_JOINT_LEFT);
  for (int16_t i = 1; i < width - 1; ++i) {
    PutAt(row, static_cast<int16_t>(column + i), BOX_SINGLE);
  }
  // Even a separator narrower than two cells keeps both of its end pieces.
  const int16_t last = width - 1 > 1 ? static_cast<int16_t>(width - 1) : int16_t{1};
  PutAt(row, static_cast<int16_t>(column + last), BOX_JOINT_RIGHT);
}

void TextScreen::WriteConsole(std::string_view text) {
  screen_.Teletype({text.data(), text.size()});
}

}  // namespace qxfax::demokit
