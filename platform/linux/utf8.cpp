#include "platform/linux/utf8.h"

namespace qxfax::linux {

namespace {

constexpr char32_t LAST_CODE_POINT = 0x10FFFF;
constexpr char32_t FIRST_SURROGATE = 0xD800;
constexpr char32_t LAST_SURROGATE = 0xDFFF;
constexpr std::size_t LONGEST = 4;
// The smallest code point each length may carry: less is an overlong form.
constexpr char32_t SMALLEST[LONGEST + 1] = {0, 0, 0x80, 0x800, 0x10000};

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Returns how many bytes a character that starts with lead has, or 0 for a
// byte that starts none.
std::size_t Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

std::optional<char32_t> DecodeUtf8(std::span<const uint8_t> bytes, std::size_t& at) {
  const std::size_t start = at;
  const uint8_t lead = bytes[at++];
  const std::size_t length = Length(lead);
  if (length == 1) return lead;
  char32_t c = lead & (0x7F >> length);
  std::size_t have = 1;
  while (have < length && at < bytes.size() && IsContinuation(bytes[at])) {
    c = c << 6 | (bytes[at++] & 0x3F);
    ++have;
  }
  if (length != 0 && have == length && c >= SMALLEST[length] && c <= LAST_CODE_POINT &&
      (c < FIRST_SURROGATE || c > LAST_SURROGATE)) {
    return c;
  }
  while (at < bytes.size() && at - start < LONGEST && IsContinuation(bytes[at])) ++at;
  return std::nullopt;
}

}  // namespace qxfax::linux
