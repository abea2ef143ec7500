/*
 * Turns voice frames into wire bytes and back, high byte first on any host because it shifts
 * values rather than copying memory.
 */
#include "iax2/slinear.h"

namespace qxfax::iax2 {

std::vector<uint8_t> EncodeSlinear(std::span<const int16_t, VOICE_SAMPLES> samples) {
  std::vector<uint8_t> bytes;
  bytes.reserve(VOICE_BYTES);
  for (int16_t sample : samples) {
    // Unsigned before the shift: -2 becomes 0xFFFE and goes out as FF FE.
    auto value = static_cast<uint16_t>(sample);
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

std::optional<VoiceFrame> DecodeSlinear(std::span<const uint8_t> payload) {
  if (payload.size() != VOICE_BYTES) return std::nullopt;
  VoiceFrame frame;
  for (std::size_t i = 0; i < VOICE_SAMPLES; ++i)
    frame[i] = static_cast<int16_t>(payload[2 * i] << 8 | payload[2 * i + 1]);
  return frame;
}

}  // namespace qxfax::iax2
