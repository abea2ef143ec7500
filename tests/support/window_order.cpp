/*
 * Walks a transcript once, counting down the reads of COMMAND owed to the latest post and
 * reporting forbidden accesses made before the count reaches 0.
 */
#include "tests/support/window_order.h"

#include <cstdio>

#include "board/codes.h"
#include "board/mailbox.h"

namespace qxfax::test {

namespace {

bool IsPost(const Event& e) { return e.access == Access::WRITE_BYTE && e.offset == board::COMMAND; }
bool IsCommandRead(const Event& e) {
  return e.access == Access::READ_BYTE && e.offset == board::COMMAND;
}
bool IsWrite(const Event& e) {
  return e.access == Access::WRITE_BYTE || e.access == Access::WRITE_WORD ||
         e.access == Access::COPY_IN;
}

}  // namespace

std::vector<std::string> AccessesWhileWaiting(const std::vector<Event>& transcript, int polls,
                                              Forbidden forbidden) {
  std::vector<std::string> found;
  int polls_left = 0;  // reads of COMMAND still owed to the last post; 0: not waiting
  uint16_t awaited = 0;
  for (const Event& e : transcript) {
    if (IsCommandRead(e)) {
      if (polls_left > 0) --polls_left;
      continue;
    }
    bool breaks = forbidden == Forbidden::ANY_ACCESS ? true : IsWrite(e) && !IsPost(e);
    // Tested before the post below resets the wait, so a second post under ANY_ACCESS is reported
    // against the code it cut short. With polls 2, a data write after one read is reported, after
    // two it is not.
    if (polls_left > 0 && breaks) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", awaited);
      found.push_back(Describe(e) + ", while code " + code + " was awaited");
    }
    if (IsPost(e)) {
      awaited = e.value;
      // Posting IDLE ends a wait still running.
      polls_left = e.value == board::IDLE ? 0 : polls;
    }
  }
  return found;
}

}  // namespace qxfax::test
