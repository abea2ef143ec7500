#include "platform/dos/bios_time.h"

#include "platform/dos/far.h"

namespace qxfax::dos {

namespace {
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t TIMER_COUNT = 0x006C;  // 32 bits, ticks since midnight
}  // namespace

uint32_t BiosTicks::Read() { return PeekDword(BIOS_DATA_SEGMENT, TIMER_COUNT); }

void DosIdle::Count() {
  for (uint32_t step = 0; step < platform::IDLE_STEPS; ++step) {
    // An empty statement the compiler must keep, with the count in a
    // register it must assume changed: the loop runs every one of its turns.
    asm volatile("" : "+r"(step));
  }
}

}  // namespace qxfax::dos
