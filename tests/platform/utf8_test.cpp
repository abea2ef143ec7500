// One UTF-8 character at a time: what is a character, what is broken, and
// how far a broken one is passed over.
#include "platform/linux/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxfax {
namespace {

// What one decoding step gives: the character, or nothing when it is broken, and the index where
// the next one starts. The defaulted comparison lets a single EXPECT_EQ check both.
struct Decoded {
  std::optional<char32_t> c;
  std::size_t next;
  bool operator==(const Decoded&) const = default;
};

// gtest prints a failed comparison through this: {0x20AC, 4} shows as "U+20ac to 4". std::hex
// stays in force on a stream, so std::dec has to come before the index.
std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  if (d.c)
    return out << "U+" << std::hex << static_cast<uint32_t>(*d.c) << std::dec << " to " << d.next;
  return out << "broken to " << d.next;
}

// DecodeUtf8 moves its index argument forward, so the local copy of at, returned after the call,
// is where the next character starts.
Decoded DecodeAt(const std::string& text, std::size_t at) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  auto c = linux::DecodeUtf8(bytes, at);
  return {c, at};
}

TEST(Utf8, DecodesEachLengthToItsLimits) {
  struct Case {
    const char* name;
    std::string bytes;
    Decoded want;
  };
  // The smallest of each length is one past the largest of the length before: C2 80 carries the
  // bits 00010 and 000000, which make 0x80, right after ASCII's 0x7F. NUL is built by count
  // because a plain literal would end before it.
  const Case kCases[] = {
      {"ASCII", "A", {U'A', 1}},
      {"NUL", std::string(1, '\0'), {0, 1}},
      {"two bytes, the smallest", "\xC2\x80", {0x80, 2}},
      {"two bytes, the largest", "\xDF\xBF", {0x7FF, 2}},
      {"three bytes, the smallest", "\xE0\xA0\x80", {0x800, 3}},
      {"just before the surrogates", "\xED\x9F\xBF", {0xD7FF, 3}},
      {"just after the surrogates", "\xEE\x80\x80", {0xE000, 3}},
      {"four bytes, the smallest", "\xF0\x90\x80\x80", {0x10000, 4}},
      {"the last code point", "\xF4\x8F\xBF\xBF", {0x10FFFF, 4}},
      {"a whole character before what follows", "\xC3\xA9z", {0xE9, 2}},
  };
  for (const auto& c : kCases) EXPECT_EQ(DecodeAt(c.bytes, 0), c.want) << c.name;
}

TEST(Utf8, BrokenCharactersArePassedOverWithTheirContinuations) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t next;  // where the next character starts
  };
  // A broken character takes its first byte and the continuation bytes behind it, four bytes in
  // all at the most. E2 94 z goes on at 2, where z stands; E2 C3 A9 goes on at 1, because C3
  // starts a character of its own. C1 81 has the shape of two bytes but carries only 0x41, which
  // fits in one, so both are passed over as broken.
  const Case kCases[] = {
      {"a lone continuation byte", "\x80z", 1},
      {"continuation bytes alone, four at the most", "\x80\x80\x80\x80\x80", 4},
      {"a byte that starts nothing", "\xFF\xFE", 1},
      {"a five-byte form", "\xF8\x88\x80\x80\x80", 4},
      {"cut short by ASCII", "\xE2\x94z", 2},
      {"cut short by a lead byte", "\xE2\xC3\xA9", 1},
      {"cut short at the end", "\xF0\x9F\x98", 3},
      {"overlong two bytes: A", "\xC1\x81", 2},
      {"overlong two bytes: NUL", "\xC0\x80", 2},
      {"overlong three bytes", "\xE0\x9F\xBF", 3},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 4},
      {"the first surrogate", "\xED\xA0\x80", 3},
      {"the last surrogate", "\xED\xBF\xBF", 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"a lead past U+10FFFF", "\xF7\xBF\xBF\xBF", 4},
      {"a character with one continuation too many", "\xC1\x81\x81z", 3},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DecodeAt(c.bytes, 0), (Decoded{std::nullopt, c.next})) << c.name;
  }
}

TEST(Utf8, DecodesFromWhereItIsToldAndStopsAtTheEnd) {
  // The bytes are a at 0, E2 82 AC at 1 to 3 and C3 at 4. From 1 the decoder ends at 4; the lead
  // at 4 has nothing behind it, so it is broken and the index stops at 5, the length of the text.
  std::string text = "a\xE2\x82\xAC\xC3";
  EXPECT_EQ(DecodeAt(text, 1), (Decoded{0x20AC, 4}));
  EXPECT_EQ(DecodeAt(text, 4), (Decoded{std::nullopt, 5}));
}

}  // namespace
}  // namespace qxfax
