/*
 * Serves BIOS keys whole, or byte by byte through characters_.
 */
#include "platform/dos/dos_keyboard.h"

#include "platform/dos/bios_calls.h"

namespace qxfax::dos {

bool DosKeyboard::KeyWaiting() { return BiosKeyWaiting(); }

uint16_t DosKeyboard::ReadKey() { return BiosReadKey(); }

uint8_t DosKeyboard::ReadChar() {
  // A pending scan code returns at once, without a BIOS read.
  return characters_.Next([] { return BiosReadKey(); });
}

}  // namespace qxfax::dos
