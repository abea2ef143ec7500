// Bytes that look like a real document to nobody: every value turns up, and
// no block repeats another, so a block lost, doubled or misplaced shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qxfax::test {

// Returns length bytes from a linear congruential sequence started by seed.
inline std::vector<uint8_t> Noise(std::size_t length, unsigned seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

}  // namespace qxfax::test
