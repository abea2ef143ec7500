/*
 * Makes room in a full log pane.
 */
#include "demokit/log_pane.h"

namespace qxfax::demokit {

void LogPane::TrimLog() {
  if (LogRow < LOG_LINES) return;
  screen_.ScrollWindowUp(PANE_TOP, PANE_LEFT, PANE_BOTTOM, PANE_RIGHT);
  // 12 becomes 11, the line just blanked.
  --LogRow;
}

}  // namespace qxfax::demokit
