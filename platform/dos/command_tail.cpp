#include "platform/dos/command_tail.h"

#include <cstdint>

namespace qxfax::dos {

namespace {

constexpr std::size_t TAIL_ROOM = 127;  // 81h to FFh, carriage return included

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool End(char c) { return c == '\r' || c == '\0'; }

}  // namespace

// The count byte and the text behind it, placed by the linker script at 80h
// of the program segment prefix, which shares our segment.
extern "C" const char __psp_command_tail[];

std::span<const char> CommandTail() {
  auto count = static_cast<uint8_t>(__psp_command_tail[0]);
  std::size_t length = count + 1u;
  // A count DOS never writes would reach past the PSP.
  if (length > TAIL_ROOM) length = TAIL_ROOM;
  return {__psp_command_tail + 1, length};
}

const char* FirstWord(std::span<const char> tail, std::span<char> word) {
  std::size_t at = 0;
  while (at < tail.size() && Blank(tail[at])) ++at;
  std::size_t length = 0;
  while (at < tail.size() && !Blank(tail[at]) && !End(tail[at]) && length + 1 < word.size()) {
    word[length++] = tail[at++];
  }
  if (length == 0) return nullptr;
  word[length] = '\0';
  return word.data();
}

}  // namespace qxfax::dos
