#include "demokit/delay.h"

namespace qxfax::demokit {

void Delay(platform::Ticks& ticks, int16_t seconds) {
  const int32_t wanted = int32_t{seconds} * TICKS_PER_SECOND;
  const uint32_t start = ticks.Read();
  // Count the ticks gone by rather than compare with a target: the count
  // returns to 0 at midnight, and a target beyond the end of the day would
  // otherwise not be reached until the next day.
  for (;;) {
    const uint32_t now = ticks.Read();
    const uint32_t passed =
        now >= start ? now - start : now + platform::TICKS_PER_DAY - start;
    if (static_cast<int32_t>(passed) >= wanted) return;
  }
}

}  // namespace qxfax::demokit
