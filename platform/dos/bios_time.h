// The BIOS tick count, and faxcmd's idle count.
#pragma once

#include "platform/idle.h"
#include "platform/ticks.h"

namespace qxfax::dos {

// The count the BIOS timer interrupt keeps at 0040:006C.
class BiosTicks final : public platform::Ticks {
 public:
  uint32_t Read() override;
};

// IDLE_STEPS turns of an empty loop: the original's way of waiting, whose
// length is the processor's speed. The compiler may not drop or shorten it.
class DosIdle final : public platform::Idle {
 public:
  void Count() override;
};

}  // namespace qxfax::dos
