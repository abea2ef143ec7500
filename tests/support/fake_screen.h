// An 80 x 25 screen of cells for tests: character and attribute in each,
// and the cursor, read back cell by cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/screen.h"

namespace qxfax::test {

struct Cell {
  uint8_t character;
  uint8_t attribute;
};

// The cells themselves, with the ways a test reads them back.
class ScreenGrid {
 public:
  ScreenGrid() { Fill(' ', 7); }

  void Fill(uint8_t character, uint8_t attribute);
  Cell At(int row, int column) const { return cells_.at(row).at(column); }
  uint8_t Char(int row, int column) const { return At(row, column).character; }
  uint8_t Attr(int row, int column) const { return At(row, column).attribute; }
  // The characters of length cells from (row, column) on.
  std::string Text(int row, int column, int length) const;
  // The whole row, with trailing blanks removed.
  std::string Row(int row) const;
  // Whether every cell of the rectangle holds a blank in attribute.
  bool IsBlank(int top, int left, int bottom, int right, uint8_t attribute = 7) const;

 protected:
  std::array<std::array<Cell, platform::SCREEN_COLUMNS>, platform::SCREEN_ROWS> cells_{};
};

class FakeScreen final : public platform::Screen, public ScreenGrid {
 public:

  void SetCursor(uint8_t row, uint8_t column) override {
    row_ = row;
    column_ = column;
  }
  // A cell off the screen is not written, and is counted.
  void WriteCell(uint8_t character, uint8_t attribute) override;
  void ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                uint8_t bottom, uint8_t right) override;
  void Teletype(std::span<const char> text) override;

  // What the screen showed just before it was last blanked whole: a run's
  // final screen, which its last ClearScreen takes away.
  const ScreenGrid& BeforeLastClear() const { return before_clear_; }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  int WritesOffScreen() const { return writes_off_screen_; }

 private:
  void ScrollAll();

  ScreenGrid before_clear_;
  int row_ = 0;
  int column_ = 0;
  int writes_off_screen_ = 0;
};

}  // namespace qxfax::test
