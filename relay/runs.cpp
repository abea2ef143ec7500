/*
 * Appends runs to a payload, each a little-endian offset and length followed by its bytes.
 */
#include "relay/runs.h"

namespace qxfax::relay {

bool RunWriter::Add(uint16_t offset, std::span<const uint8_t> bytes) {
  // used_ never passes out_.size(), so the subtraction cannot wrap.
  if (out_.size() - used_ < RUN_HEAD + bytes.size()) return false;
  auto length = static_cast<uint16_t>(bytes.size());
  out_[used_++] = static_cast<uint8_t>(offset);
  out_[used_++] = static_cast<uint8_t>(offset >> 8);
  out_[used_++] = static_cast<uint8_t>(length);
  out_[used_++] = static_cast<uint8_t>(length >> 8);
  for (uint8_t byte : bytes) out_[used_++] = byte;
  return true;
}

}  // namespace qxfax::relay
