// One UTF-8 character at a time, for what comes in as UTF-8: documents and
// headers for page 437, the console fonts' Unicode tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qxfax::linux {

// Decodes the character that starts at bytes[at] (at < bytes.size()) and
// moves at past it. Returns nothing for a broken one: a byte that starts
// no character, one cut short, an overlong form, a surrogate, or past
// U+10FFFF; at then moves past its first byte and the continuation bytes
// that follow it, four bytes in all at the most, so that a broken
// character is passed over as one.
std::optional<char32_t> DecodeUtf8(std::span<const uint8_t> bytes, std::size_t& at);

}  // namespace qxfax::linux
