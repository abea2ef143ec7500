// A run's random draws, every one from its seed, so that a failed run comes
// back with the seed it is reported with: the random-board tests and the
// soak draw their files, keys and boards from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qxfax::test {

class Dice {
 public:
  explicit Dice(uint32_t seed) : random_(seed) {}
  // A number from 0 to n - 1.
  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_); }
  std::vector<uint8_t> Bytes(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(Below(256));
    return bytes;
  }

 private:
  std::mt19937 random_;
};

}  // namespace qxfax::test
