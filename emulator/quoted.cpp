/*
 * Turns raw bytes into text, writing the ones not shown as they are as \xNN through one shared
 * helper.
 */
#include "emulator/quoted.h"

#include <cstdio>

namespace qxfax::emulator {

namespace {

void AppendEscape(std::string& text, uint8_t c) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02x", c);
  text += escape;
}

}  // namespace

std::string Quoted(std::span<const uint8_t> bytes) {
  std::string text = "\"";
  for (uint8_t c : bytes) {
    // The backslash is escaped too: the four characters \x41 come out as \x5cx41, so they cannot
    // be taken for an escaped byte.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += static_cast<char>(c);
    } else {
      AppendEscape(text, c);
    }
  }
  return text + "\"";
}

std::string Quoted(std::string_view text) {
  return Quoted(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Printable(std::string_view line) {
  std::string text;
  for (char ch : line) {
    auto c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) {
      AppendEscape(text, c);
    } else {
      text += ch;
    }
  }
  return text;
}

}  // namespace qxfax::emulator
