/*
 * Drives the log pane over fake screen cells and reads back where text lands. The status line sits
 * on row 4 and log lines follow from row 5, with LogRow counting them. A caller writes one line,
 * whole or in two halves, then calls TrimLog, which scrolls the pane up by one row when LogRow is
 * 12.
 */
#include "demokit/log_pane.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_screen.h"

namespace qxfax {
namespace {

// Members are built in declaration order and each is handed the one above it, so the order must
// stay.
struct Pane {
  test::FakeScreen cells;
  demokit::TextScreen screen{cells};
  demokit::LogPane pane{screen};
};

std::string Line(int n) { return "line " + std::to_string(n); }

TEST(LogPane, BothHalvesOfALineShareItsRow) {
  Pane p;
  p.pane.Status("Issuing LOAD_FONT command");
  p.pane.Report("Received LOAD_DATA from board");
  p.pane.Action("Read in data & set PC_ACK");
  p.pane.TrimLog();
  EXPECT_EQ(p.cells.Row(4), "  Issuing LOAD_FONT command");
  EXPECT_EQ(p.cells.Text(5, 2, 29), "Received LOAD_DATA from board");
  EXPECT_EQ(p.cells.Text(5, 42, 25), "Read in data & set PC_ACK");
  // The left text fills 29 cells from column 2 to column 30, and the right half starts at 42.
  EXPECT_TRUE(p.cells.IsBlank(5, 31, 5, 41));
  EXPECT_EQ(p.pane.LogRow, 1);
}

TEST(LogPane, TheTwelfthLineScrollsThePaneOverTheStatusLine) {
  Pane p;
  p.pane.Status("Waiting for RECV_INIT...");
  for (int n = 1; n <= 11; ++n) {
    p.pane.FullLine(Line(n).c_str());
    p.pane.TrimLog();
  }
  // Eleven lines fit without a scroll; a step that writes nothing changes
  // nothing either.
  p.pane.TrimLog();
  EXPECT_EQ(p.cells.Row(4), "  Waiting for RECV_INIT...");
  EXPECT_EQ(p.cells.Row(15), "  " + Line(11));
  EXPECT_EQ(p.pane.LogRow, 11);

  p.pane.Report("left");
  p.pane.Action("right");
  // The twelfth line stands on row 4 + 12 = 16 until TrimLog moves it to row 15.
  EXPECT_EQ(p.pane.LogRow, 12);
  p.pane.TrimLog();
  EXPECT_EQ(p.pane.LogRow, 11);
  EXPECT_EQ(p.cells.Row(4), "  " + Line(1));
  EXPECT_EQ(p.cells.Row(14), "  " + Line(11));
  EXPECT_EQ(p.cells.Text(15, 2, 4), "left");
  EXPECT_EQ(p.cells.Text(15, 42, 5), "right");
  EXPECT_TRUE(p.cells.IsBlank(16, 2, 16, 78));

  p.pane.FullLine(Line(13).c_str());
  EXPECT_EQ(p.cells.Row(16), "  " + Line(13));
  p.pane.TrimLog();
  EXPECT_EQ(p.cells.Row(4), "  " + Line(2));
  EXPECT_EQ(p.cells.Row(15), "  " + Line(13));
}

TEST(LogPane, TheScrollLeavesTheFrameColumnsAlone) {
  Pane p;
  for (int row = 4; row <= 16; ++row) {
    p.screen.PutText(static_cast<int16_t>(row), 0, "|");
    p.screen.PutText(static_cast<int16_t>(row), 79, "|");
  }
  // Set by hand to force a scroll without writing twelve lines first.
  p.pane.LogRow = 12;
  p.pane.TrimLog();
  for (int row = 4; row <= 16; ++row) {
    EXPECT_EQ(p.cells.Char(row, 0), '|');
    EXPECT_EQ(p.cells.Char(row, 79), '|');
  }
}

}  // namespace
}  // namespace qxfax
