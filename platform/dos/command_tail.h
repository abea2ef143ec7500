// The command tail in the program segment prefix, as DOS leaves it.
#pragma once

#include <span>

namespace qxfax::dos {

// Returns the tail at offset 80h of the PSP: what followed the program name,
// redirections taken out, and its closing carriage return. The count byte
// at 80h does not include the carriage return; the span does.
std::span<const char> CommandTail();

// Copies the tail's first word (blanks and tabs around it skipped) into
// word, cut to fit with its NUL; returns word, or nullptr when the tail
// holds no word.
const char* FirstWord(std::span<const char> tail, std::span<char> word);

}  // namespace qxfax::dos
