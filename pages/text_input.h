// What a document's bytes are. The programs send code page 437, a byte a
// glyph, and the board sets it as it comes; a text file written on Linux
// today is UTF-8, and faxrender can take it so: each character becomes the
// code of page 437 with its glyph. A character page 437 has none for, and
// bytes that are no UTF-8 at all, become the stand-in, and are counted.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qxfax::pages {

enum class TextInput { CP437, UTF8 };

// The code shown for a character without a glyph: page 437's black
// square, U+25A0.
constexpr uint8_t STAND_IN_CODE = 254;

// Returns "cp437" or "utf-8", as faxrender's --input names them.
std::string_view Name(TextInput input);

// UTF-8 text turned into codes of page 437 as it comes, in pieces of any
// size: a character cut by the end of one piece is finished by the next.
// The bytes below 128 stay as they are, so that line ends, form feeds and
// tabs keep their meaning to the layout.
class Utf8ToCp437 {
 public:
  // Appends the codes of text's whole characters to codes.
  void Feed(std::span<const uint8_t> text, std::vector<uint8_t>& codes);
  // The text has ended: a character it cut short is one without a glyph.
  void Finish(std::vector<uint8_t>& codes);
  // Returns how many characters had no glyph so far, broken ones among them.
  unsigned long long Missing() const { return missing_; }

 private:
  // Appends the codes of bytes, every one 128 or more and whole characters
  // but for broken ones.
  void Convert(std::string_view bytes, std::vector<uint8_t>& codes);

  std::vector<uint8_t> held_;  // the start of a character the last piece cut
  unsigned long long missing_ = 0;
};

}  // namespace qxfax::pages
