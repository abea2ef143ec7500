// The names of a reception's files: \fax\receive.1, \fax\receive.2, ...
#pragma once

#include <array>
#include <cstdint>

namespace qxfax::faxcmd {

class ReceiveFileName {
 public:
  ReceiveFileName() { Set(1); }

  // The zero-terminated DOS name of the current file.
  const char* Text() const { return text_.data(); }

  // Moves on to the next file. Past receive.9 comes receive.10: DOS takes
  // no ":" in a name, so counting on in one character would lose the tenth
  // stretch of a reception.
  void Advance() { Set(number_ + 1); }

 private:
  static constexpr char STEM[] = "\\fax\\receive.";
  static constexpr std::size_t STEM_LENGTH = sizeof(STEM) - 1;
  static constexpr std::size_t MAX_DIGITS = 10;  // any uint32_t

  void Set(uint32_t number);

  uint32_t number_ = 0;
  std::array<char, STEM_LENGTH + MAX_DIGITS + 1> text_{};
};

}  // namespace qxfax::faxcmd
