// The two-column exchange log between the separators on rows 3 and 17: what
// the board reported on the left, what the program did on the right.
#pragma once

#include <cstdint>

#include "demokit/layout.h"
#include "demokit/text_screen.h"

namespace qxfax::demokit {

class LogPane {
 public:
  explicit LogPane(TextScreen& screen) : screen_(screen) {}

  // The current log line, counted from 0; its screen row is LogRow + 5.
  int16_t LogRow = 0;

  // The line naming the exchange, on row 4.
  void Status(const char* text) { screen_.PutText(STATUS_ROW, REPORT_COLUMN, text); }
  // What the board reported, left half of the current line.
  void Report(const char* text) { screen_.PutText(Row(), REPORT_COLUMN, text); }
  // What the program did, right half; the line is complete.
  void Action(const char* text) {
    screen_.PutText(Row(), ACTION_COLUMN, text);
    ++LogRow;
  }
  // A line of its own across the pane.
  void FullLine(const char* text) {
    screen_.PutText(Row(), REPORT_COLUMN, text);
    ++LogRow;
  }
  // Once at the end of every poll step: when the last line written was the
  // twelfth, scroll the pane one line so the next goes on row 16 again.
  void TrimLog();

 private:
  int16_t Row() const { return static_cast<int16_t>(LogRow + FIRST_LOG_ROW); }

  TextScreen& screen_;
};

}  // namespace qxfax::demokit
