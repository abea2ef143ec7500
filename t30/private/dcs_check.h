// What a far end's DCS asks of us as the receiver, held against what our
// DIS offered: SpanDSP 0.0.6 takes a DCS's page width without a check, and
// an invalid one (bits 17 and 18 both set) leaves it decoding rows into a
// buffer it never allocated, a crash any caller can cause from the line.
#pragma once

#include <cstdint>
#include <span>

#include "t30/settings.h"

namespace qxfax::t30 {

// Returns what the DCS information field fif (its first byte holds bits 1
// to 8, bit 1 the lowest) asks for that settings did not offer, in words
// ("a page width other than 215 mm"), or nullptr when it asks for nothing
// more. Bits past the end of fif count as 0.
const char* DcsNotOffered(std::span<const uint8_t> fif, const CallSettings& settings);

}  // namespace qxfax::t30
