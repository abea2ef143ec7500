// Whole-second waits over the BIOS tick count.
#pragma once

#include <cstdint>

#include "platform/ticks.h"

namespace qxfax::demokit {

// 18 ticks count as one second (the clock runs at about 18.2).
constexpr int32_t TICKS_PER_SECOND = 18;

// Waits until seconds * 18 ticks have passed since the first reading: between
// 18n - 1 and 18n tick periods. 0 or fewer seconds end at the next reading.
// Returns nothing; the board goes unpolled for the whole wait.
void Delay(platform::Ticks& ticks, int16_t seconds);

}  // namespace qxfax::demokit
