// The BIOS time-of-day tick count.
#pragma once

#include <cstdint>

namespace qxfax::platform {

// 1,193,182 / 65,536 ticks a second, about 18.2065.
constexpr uint32_t TICKS_PER_DAY = 1573040;  // the count returns to 0 here

class Ticks {
 public:
  virtual ~Ticks() = default;
  // Returns the ticks since midnight, 0 to TICKS_PER_DAY - 1.
  virtual uint32_t Read() = 0;
};

}  // namespace qxfax::platform
