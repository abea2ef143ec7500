/*
 * Translates the board's codes to report names and back by way of ReportNames, with numbers
 * standing in where no name fits.
 */
#include "emulator/code_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qxfax::emulator {

std::string HexByte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::string ReportName(uint8_t code) {
  const char* name = board::CodeName(code, ReportNames);
  return name != nullptr ? name : HexByte(code);
}

std::optional<uint8_t> CodeFromText(const std::string& text) {
  std::string upper;
  // Folds the text to the table's spelling: "board-ack" becomes "BOARD_ACK".
  for (char c : text) upper += static_cast<char>(c == '-' ? '_' : std::toupper(static_cast<unsigned char>(c)));
  for (const auto& row : ReportNames) {
    if (row.text != nullptr && upper == row.text) return static_cast<uint8_t>(row.code);
  }
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 0);
  // The digit check turns away the signs and spaces strtoul would accept in front; base 0 reads
  // "010" as 8.
  if (*end != '\0' || value > 0xFF || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace qxfax::emulator
