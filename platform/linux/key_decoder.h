// Turning the bytes a terminal sends into PC keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::linux {

// A decoded key as the BIOS gives it: scan code in the high byte, character
// in the low byte (0 for an extended key).
struct DecodedKey {
  std::size_t consumed;  // bytes taken from the input; 0: wait for more
  uint16_t key;          // 0: the bytes were a sequence we do not know
};

// Decodes the key at the front of bytes. more_may_come says whether more
// bytes can still arrive: a lone Esc, or the start of a sequence, waits for
// them and is taken as Esc once they did not come. Esc and a letter are the
// terminal's Alt with that letter, as the BIOS gives it: 0 and the letter's
// scan code.
DecodedKey DecodeKey(std::span<const uint8_t> bytes, bool more_may_come);

constexpr uint16_t BiosKey(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

// Returns the BIOS key of Alt with letter (either case): 0 and the letter's
// PC scan code; or 0 when letter is no letter.
uint16_t AltKey(uint8_t letter);

}  // namespace qxfax::linux
