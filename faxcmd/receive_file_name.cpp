#include "faxcmd/receive_file_name.h"

namespace qxfax::faxcmd {

void ReceiveFileName::Set(uint32_t number) {
  // After the last number there is nothing sound to count on to; stay on it.
  if (number == 0) return;
  number_ = number;
  std::array<char, MAX_DIGITS> digits{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  std::size_t at = 0;
  for (; at < STEM_LENGTH; ++at) text_[at] = STEM[at];
  while (count != 0) text_[at++] = digits[--count];
  text_[at] = '\0';
}

}  // namespace qxfax::faxcmd
