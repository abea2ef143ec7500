/*
 * Plays a text screen on the cells inherited from ScreenGrid. WriteCell puts a cell at the cursor
 * without moving it, while Teletype moves the cursor as it draws and scrolls through ScrollAll
 * when it leaves the bottom row. The ScreenGrid methods read cells back through at(), so a
 * position off the grid throws.
 */
#include "tests/support/fake_screen.h"

#include <algorithm>

namespace qxfax::test {

namespace {

constexpr int ROWS = platform::SCREEN_ROWS;
constexpr int COLUMNS = platform::SCREEN_COLUMNS;

}  // namespace

void FakeScreen::WriteCell(uint8_t character, uint8_t attribute) {
  if (row_ >= ROWS || column_ >= COLUMNS) {
    ++writes_off_screen_;
    return;
  }
  cells_[row_][column_] = {character, attribute};
}

void FakeScreen::ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                          uint8_t bottom, uint8_t right) {
  int last_row = std::min<int>(bottom, ROWS - 1);
  int last_column = std::min<int>(right, COLUMNS - 1);
  if (top > last_row || left > last_column) return;
  // Zero lines over the full screen is a clear, and the picture must be saved before the loop
  // blanks it. The assignment copies only the ScreenGrid part, not the cursor.
  if (lines == 0 && top == 0 && left == 0 && last_row == ROWS - 1 && last_column == COLUMNS - 1) {
    before_clear_ = *this;
  }
  int height = last_row - top + 1;
  // For rows 5 to 9 the height is 5: a shift of 2 moves row 7 to row 5 and blanks rows 8 and 9,
  // while 0 or anything from 5 up blanks all five. Going from the top down reads each source row
  // before it is overwritten.
  int shift = lines == 0 || lines >= height ? height : lines;
  for (int r = top; r <= last_row; ++r) {
    for (int c = left; c <= last_column; ++c) {
      cells_[r][c] = r + shift <= last_row ? cells_[r + shift][c] : Cell{' ', blank_attribute};
    }
  }
}

void FakeScreen::ScrollAll() { ScrollUp(1, 7, 0, 0, ROWS - 1, COLUMNS - 1); }

void FakeScreen::Teletype(std::span<const char> text) {
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      ++row_;
    } else if (c == '\b') {
      if (column_ > 0) --column_;
    } else if (c == 7) {
      // The bell sounds; nothing is drawn and the cursor stays.
    } else {
      // Only the character changes; the cell keeps the attribute it had.
      if (row_ < ROWS && column_ < COLUMNS) cells_[row_][column_].character = c;
      if (++column_ >= COLUMNS) {
        column_ = 0;
        ++row_;
      }
    }
    if (row_ >= ROWS) {
      ScrollAll();
      row_ = ROWS - 1;
    }
  }
}

void ScreenGrid::Fill(uint8_t character, uint8_t attribute) {
  for (auto& row : cells_) row.fill({character, attribute});
}

std::string ScreenGrid::Text(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) text += static_cast<char>(Char(row, c));
  return text;
}

std::string ScreenGrid::Row(int row) const {
  std::string text = Text(row, 0, COLUMNS);
  // In an all-blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool ScreenGrid::IsBlank(int top, int left, int bottom, int right, uint8_t attribute) const {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      if (Char(r, c) != ' ' || Attr(r, c) != attribute) return false;
    }
  }
  return true;
}

}  // namespace qxfax::test
