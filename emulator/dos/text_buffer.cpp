/*
 * Appends text to storage the caller owns: each appender ends in Char, the only place that checks
 * the room, so overlong text is cut short without an error.
 */
#include "emulator/dos/text_buffer.h"

namespace qxfax::boardtsr {

namespace {
constexpr char DIGITS[] = "0123456789abcdef";
}  // namespace

TextBuffer& TextBuffer::Char(char c) {
  if (length_ < room_.size()) room_[length_++] = c;
  return *this;
}

TextBuffer& TextBuffer::Text(const char* text) {
  while (*text != '\0') Char(*text++);
  return *this;
}

TextBuffer& TextBuffer::Decimal(uint32_t value) {
  // Ten digits hold the largest uint32_t, 4294967295.
  char digits[10];
  int count = 0;
  // Runs once even for 0, giving "0"; 407 is stored as 7, 0, 4 and read backwards.
  do {
    digits[count++] = DIGITS[value % 10];
    value /= 10;
  } while (value != 0);
  while (count > 0) Char(digits[--count]);
  return *this;
}

TextBuffer& TextBuffer::HexByte(uint8_t value) {
  return Text("0x").Char(DIGITS[value >> 4]).Char(DIGITS[value & 0xF]);
}

TextBuffer& TextBuffer::HexWord(uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) Char(DIGITS[(value >> shift) & 0xF]);
  return *this;
}

TextBuffer& TextBuffer::Quoted(std::span<const uint8_t> bytes) {
  Char('"');
  for (uint8_t c : bytes) {
    // Quotes and backslashes are escaped too, keeping the closing quote unambiguous: 0x22 becomes
    // \x22.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      Char(static_cast<char>(c));
    } else {
      Text("\\x").Char(DIGITS[c >> 4]).Char(DIGITS[c & 0xF]);
    }
  }
  return Char('"');
}

}  // namespace qxfax::boardtsr
