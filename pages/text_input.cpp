#include "pages/text_input.h"

#include <string>

#include "platform/linux/cp437.h"

namespace qxfax::pages {

namespace {

constexpr uint8_t ASCII_END = 0x80;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Returns how many bytes a character that starts with lead has; 1 for a
// byte that starts none, which the decoder then finds broken.
unsigned CharacterLength(uint8_t lead) {
  return lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Returns how many bytes at the end of text start a character the text
// does not finish: 0 to 3.
std::size_t CutShort(std::span<const uint8_t> text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    uint8_t byte = text[text.size() - back];
    if (IsContinuation(byte)) continue;
    return CharacterLength(byte) > back ? back : 0;
  }
  return 0;
}

}  // namespace

std::string_view Name(TextInput input) { return input == TextInput::UTF8 ? "utf-8" : "cp437"; }

void Utf8ToCp437::Convert(std::string_view bytes, std::vector<uint8_t>& codes) {
  while (!bytes.empty()) {
    std::size_t at = 0;
    auto converted = linux::Cp437FromUtf8(bytes, at);
    if (converted) {
      codes.insert(codes.end(), converted->begin(), converted->end());
      return;
    }
    // What stands before the character is whole and has its glyphs.
    std::size_t unused = 0;
    if (auto before = linux::Cp437FromUtf8(bytes.substr(0, at), unused)) {
      codes.insert(codes.end(), before->begin(), before->end());
    }
    // The character is its first byte and whatever continues it.
    std::size_t end = at + 1;
    while (end < bytes.size() && end < at + 4 && IsContinuation(static_cast<uint8_t>(bytes[end]))) {
      ++end;
    }
    codes.push_back(STAND_IN_CODE);
    ++missing_;
    bytes.remove_prefix(end);
  }
}

void Utf8ToCp437::Feed(std::span<const uint8_t> text, std::vector<uint8_t>& codes) {
  std::vector<uint8_t> joined;
  if (!held_.empty()) {
    joined = std::move(held_);
    held_.clear();
    joined.insert(joined.end(), text.begin(), text.end());
    text = joined;
  }
  std::size_t keep = CutShort(text);
  held_.assign(text.end() - static_cast<std::ptrdiff_t>(keep), text.end());
  text = text.first(text.size() - keep);
  codes.reserve(codes.size() + text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] < ASCII_END) {
      codes.push_back(text[at++]);
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size() && text[end] >= ASCII_END) ++end;
    Convert(std::string_view(reinterpret_cast<const char*>(text.data() + at), end - at), codes);
    at = end;
  }
}

void Utf8ToCp437::Finish(std::vector<uint8_t>& codes) {
  if (held_.empty()) return;
  codes.push_back(STAND_IN_CODE);
  ++missing_;
  held_.clear();
}

}  // namespace qxfax::pages
