// Console output: standard output, byte for byte.
#pragma once

#include <span>
#include <string_view>

namespace qxfax::platform {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes unchanged: "\r\n" stays "\r\n".
  virtual void Write(std::span<const char> bytes) = 0;
};

// DOS print-string: writes text up to, not including, its terminating "$".
inline void PrintString(Console& console, const char* text) {
  std::size_t length = 0;
  while (text[length] != '$' && text[length] != '\0') ++length;
  console.Write({text, length});
}

inline void WriteText(Console& console, std::string_view text) {
  console.Write({text.data(), text.size()});
}

}  // namespace qxfax::platform
