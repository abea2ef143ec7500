#include "platform/dos/dos_console.h"

#include "platform/dos/dos_calls.h"

namespace qxfax::dos {

void DosConsole::Write(std::span<const char> bytes) {
  // Texts are short; a longer one goes in pieces CX can count.
  while (!bytes.empty()) {
    auto count = static_cast<uint16_t>(bytes.size() < 0x8000u ? bytes.size() : 0x8000u);
    if (DosWrite(STANDARD_OUTPUT, bytes.data(), count) <= 0) return;  // a full disk: dropped
    bytes = bytes.subspan(count);
  }
}

}  // namespace qxfax::dos
