// Bytes from outside the board (a dialled number, a station identifier, a
// header line) as the records and the report show them: a reader sees
// every byte, and no byte reaches the terminal as a control or splits a
// line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qxfax::emulator {

// Returns the bytes in double quotes: printable ASCII as it is, every other
// byte, the quote and the backslash as \xNN.
std::string Quoted(std::span<const uint8_t> bytes);
std::string Quoted(std::string_view text);

// Returns line with its control bytes (0-31 and 127) as \xNN, the rest
// unchanged: the last guard before a line goes to the terminal.
std::string Printable(std::string_view line);

}  // namespace qxfax::emulator
