// An input read as a script: the targets that play a sequence (datagrams,
// posts, pieces of text) take their numbers and stretches off the front of
// the bytes, and a script that runs out simply ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::fuzz {

class Input {
 public:
  explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Empty() const { return at_ >= bytes_.size(); }
  // Returns the next byte, 0 once the input is used up.
  uint8_t Byte() { return Empty() ? 0 : bytes_[at_++]; }
  // Returns the next two bytes, least significant first.
  uint16_t Word() {
    uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  // Returns the next length bytes, fewer when the input ends first.
  std::span<const uint8_t> Take(std::size_t length) {
    std::size_t n = std::min(length, bytes_.size() - std::min(at_, bytes_.size()));
    auto piece = bytes_.subspan(std::min(at_, bytes_.size()), n);
    at_ += n;
    return piece;
  }
  // Returns whatever is left.
  std::span<const uint8_t> Rest() { return Take(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace qxfax::fuzz
