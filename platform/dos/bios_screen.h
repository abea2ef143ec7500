// The 80 x 25 colour text screen through the BIOS video service (INT 10h).
#pragma once

#include "platform/screen.h"

namespace qxfax::dos {

class BiosScreen final : public platform::Screen {
 public:
  void SetCursor(uint8_t row, uint8_t column) override;
  void WriteCell(uint8_t character, uint8_t attribute) override;
  void ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                uint8_t bottom, uint8_t right) override;
  // BIOS teletype: in a text mode it keeps each cell's attribute, acts on
  // CR, LF, BS and BEL, and scrolls at the bottom.
  void Teletype(std::span<const char> text) override;
};

}  // namespace qxfax::dos
