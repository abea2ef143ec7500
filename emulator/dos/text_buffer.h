// A fixed buffer that boardtsr's messages and record are put together in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::boardtsr {

class TextBuffer {
 public:
  explicit TextBuffer(std::span<char> room) : room_(room) {}

  // Each adds what fits and drops the rest.
  TextBuffer& Text(const char* text);
  TextBuffer& Decimal(uint32_t value);
  // Two lower-case hexadecimal digits behind "0x", as faxboard writes bytes.
  TextBuffer& HexByte(uint8_t value);
  // Four lower-case digits, as segments are written.
  TextBuffer& HexWord(uint16_t value);
  // Bytes in double quotes: printable ASCII as it is, anything else as \xNN.
  TextBuffer& Quoted(std::span<const uint8_t> bytes);

  std::span<const char> Written() const { return room_.first(length_); }
  void Clear() { length_ = 0; }

 private:
  TextBuffer& Char(char c);

  std::span<char> room_;
  std::size_t length_ = 0;
};

}  // namespace qxfax::boardtsr
