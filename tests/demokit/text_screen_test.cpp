/*
 * Checks the drawing calls of TextScreen cell by cell on a fake screen of 25 rows by 80 columns.
 * Each test starts from a Canvas full of dots in attribute 0x1E, draws through screen and reads
 * the outcome back from cells, so a stray write shows as a missing dot. Positions are row, then
 * column, from 0, and window bounds are inclusive.
 */
#include "demokit/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_screen.h"

namespace qxfax {
namespace {

using demokit::TextScreen;

// A screen written all over, so that every untouched cell shows.
struct Canvas {
  // cells must stay declared before screen, which is initialised from it: members are built in
  // declaration order.
  Canvas() { cells.Fill('.', 0x1E); }
  test::FakeScreen cells;
  TextScreen screen{cells};
};

TEST(DrawFrame, CornersLinesAndSidesOfTheMainFrame) {
  Canvas c;
  c.screen.TextAttribute = 14;
  c.screen.DrawFrame(0, 0, 23, 79);
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const bool edge_row = row == 0 || row == 23;
      const bool side_row = row > 0 && row < 23;
      // The expected code follows from the cell's place: double lines on rows 0 and 23, single
      // ones down columns 0 and 79, and a different code in each corner.
      uint8_t expected = '.';
      if (edge_row && column > 0 && column < 79) expected = 205;
      if (side_row && (column == 0 || column == 79)) expected = 179;
      if (row == 0 && column == 0) expected = 213;
      if (row == 0 && column == 79) expected = 184;
      if (row == 23 && column == 0) expected = 212;
      if (row == 23 && column == 79) expected = 190;
      ASSERT_EQ(c.cells.Char(row, column), expected) << row << "," << column;
      ASSERT_EQ(c.cells.Attr(row, column), expected == '.' ? 0x1E : 14) << row << "," << column;
    }
  }
}

TEST(DrawFrame, SmallFramesKeepOnlyCornersAndTheLaterCornerWins) {
  struct Case {
    int16_t top, left, bottom, right;
    std::vector<std::string> rows;  // from row top, columns left..left+3
  };
  const Case kCases[] = {
      // One cell: the bottom-right corner is drawn last.
      {2, 3, 2, 3, {"\xBE..."}},
      // Two by two: four corners, no lines.
      {2, 3, 3, 4, {"\xD5\xB8..", "\xD4\xBE.."}},
      // Three wide, one high: the bottom line overwrites the top one.
      {2, 3, 2, 5, {"\xD4\xCD\xBE."}},
  };
  for (const Case& k : kCases) {
    Canvas c;
    c.screen.DrawFrame(k.top, k.left, k.bottom, k.right);
    for (std::size_t i = 0; i < k.rows.size(); ++i) {
      EXPECT_EQ(c.cells.Text(k.top + static_cast<int>(i), k.left, 4), k.rows[i])
          << k.top << "," << k.left << "," << k.bottom << "," << k.right;
    }
    EXPECT_EQ(c.cells.Row(k.top + static_cast<int>(k.rows.size())), std::string(80, '.'));
  }
}

// Both ends are drawn whatever the width, so widths 0 and 1 still change two cells. From 2 up,
// width - 2 lines stand between them: 5 gives an end, three lines and an end.
TEST(DrawSeparator, CoversItsWidthAndKeepsBothEndsWhenNarrow) {
  struct Case {
    int16_t width;
    std::string cells;  // row 3 from column 10, 6 cells
  };
  const Case kCases[] = {
      {0, "\xC3\xB4...."}, {1, "\xC3\xB4...."}, {2, "\xC3\xB4...."},
      {3, "\xC3\xC4\xB4..."}, {5, "\xC3\xC4\xC4\xC4\xB4."},
  };
  for (const Case& k : kCases) {
    Canvas c;
    c.screen.DrawSeparator(3, 10, k.width);
    EXPECT_EQ(c.cells.Text(3, 10, 6), k.cells) << "width " << k.width;
    EXPECT_EQ(c.cells.Text(3, 0, 10), std::string(10, '.')) << "width " << k.width;
  }
}

TEST(DrawSeparator, FullWidthJoinsTheFrameSides) {
  Canvas c;
  c.screen.DrawFrame(0, 0, 23, 79);
  // Drawn after the frame, so that its ends replace the sides, 179, with the joining pieces 195
  // and 180.
  c.screen.DrawSeparator(3, 0, 80);
  EXPECT_EQ(c.cells.Char(3, 0), 195);
  EXPECT_EQ(c.cells.Text(3, 1, 78), std::string(78, '\xC4'));
  EXPECT_EQ(c.cells.Char(3, 79), 180);
  EXPECT_EQ(c.cells.Char(4, 0), 179);
}

TEST(Blanking, IsInAttributeSevenWhateverTextAttributeHolds) {
  for (uint8_t attribute : {uint8_t{112}, uint8_t{14}}) {
    Canvas c;
    c.screen.TextAttribute = attribute;
    c.screen.SetCursor(6, 6);
    c.screen.PutChar(3);
    c.screen.ClearWindow(5, 2, 10, 78);
    EXPECT_TRUE(c.cells.IsBlank(5, 2, 10, 78, 7));
    EXPECT_EQ(c.cells.Char(5, 1), '.');
    EXPECT_EQ(c.cells.Char(11, 2), '.');
    EXPECT_EQ(c.cells.Char(4, 78), '.');
    EXPECT_EQ(c.cells.Char(10, 79), '.');
    // The scroll is here for the cursor check below; ClearScreen wipes whatever it left.
    c.screen.ScrollWindowUp(0, 0, 3, 79);
    c.screen.ClearScreen();
    EXPECT_TRUE(c.cells.IsBlank(0, 0, 24, 79, 7));
    // Blanking never moves the cursor.
    EXPECT_EQ(c.cells.CursorRow(), 6);
    EXPECT_EQ(c.cells.CursorColumn(), 6);
  }
}

TEST(ScrollWindowUp, MovesRowsUpInsideTheWindowOnly) {
  Canvas c;
  c.screen.PutText(5, 2, "first");
  c.screen.PutText(6, 2, "second");
  // Column 79 is one past the window's right edge, so this x must not move up with its row.
  c.screen.PutText(6, 79, "x");
  c.screen.ScrollWindowUp(5, 2, 6, 78);
  EXPECT_EQ(c.cells.Text(5, 0, 9), "..second.");
  EXPECT_TRUE(c.cells.IsBlank(6, 2, 6, 78));
  EXPECT_EQ(c.cells.Char(6, 79), 'x');
  EXPECT_EQ(c.cells.Char(4, 2), '.');
  // A window one row high is simply blanked.
  c.screen.ScrollWindowUp(5, 2, 5, 78);
  EXPECT_TRUE(c.cells.IsBlank(5, 2, 5, 78));
}

TEST(PutText, WritesInTextAttributeAndLeavesTheCursorOnTheLastCharacter) {
  Canvas c;
  c.screen.TextAttribute = 112;
  c.screen.PutText(4, 2, "abc");
  EXPECT_EQ(c.cells.Text(4, 1, 5), ".abc.");
  for (int column = 2; column <= 4; ++column) EXPECT_EQ(c.cells.Attr(4, column), 112);
  EXPECT_EQ(c.cells.CursorRow(), 4);
  EXPECT_EQ(c.cells.CursorColumn(), 4);

  // An empty text has no last character to rest on, so the cursor must stay where it was put.
  c.screen.SetCursor(9, 9);
  c.screen.PutText(4, 2, "");
  EXPECT_EQ(c.cells.CursorRow(), 9);
  EXPECT_EQ(c.cells.CursorColumn(), 9);
  EXPECT_EQ(c.cells.Text(4, 1, 5), ".abc.");
}

// Five characters from column 75 end exactly in column 79, the last one; all ten would run on to
// 84.
TEST(PutText, ALimitStopsTheTextEarly) {
  Canvas c;
  c.screen.PutText(18, 75, "0123456789", 5);
  EXPECT_EQ(c.cells.Text(18, 74, 6), ".01234");
  EXPECT_EQ(c.cells.WritesOffScreen(), 0);
}

// These are bell, line feed, carriage return and Esc, which a teletype-style write would act on
// instead of showing.
TEST(PutChar, ShowsControlCodesAsGlyphsWithoutMovingTheCursor) {
  for (uint8_t code : {uint8_t{7}, uint8_t{10}, uint8_t{13}, uint8_t{27}}) {
    Canvas c;
    c.screen.SetCursor(3, 40);
    c.screen.PutChar(code);
    EXPECT_EQ(c.cells.Char(3, 40), code);
    EXPECT_EQ(c.cells.Attr(3, 40), 7);
    EXPECT_EQ(c.cells.CursorRow(), 3);
    EXPECT_EQ(c.cells.CursorColumn(), 40);
    EXPECT_EQ(c.cells.Text(4, 0, 80), std::string(80, '.'));
  }
}

}  // namespace
}  // namespace qxfax
