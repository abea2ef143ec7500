// 16-bit linear voice on the wire: 160 samples of 20 ms, two bytes each,
// most significant byte first as IAX2 carries all its numbers (iaxmodem
// sends and expects it so).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "iax2/jitter_queue.h"

namespace qxfax::iax2 {

constexpr std::size_t VOICE_BYTES = VOICE_SAMPLES * 2;

// Returns the bytes of one frame.
std::vector<uint8_t> EncodeSlinear(std::span<const int16_t, VOICE_SAMPLES> samples);
// Returns the frame in payload; nothing unless it is exactly one frame.
std::optional<VoiceFrame> DecodeSlinear(std::span<const uint8_t> payload);

}  // namespace qxfax::iax2
