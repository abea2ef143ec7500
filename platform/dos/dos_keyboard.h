// The BIOS keyboard (INT 16h), and the DOS read-character service made from it.
#pragma once

#include "platform/keyboard.h"

namespace qxfax::dos {

class DosKeyboard final : public platform::Keyboard {
 public:
  bool KeyWaiting() override;
  uint16_t ReadKey() override;
  uint8_t ReadChar() override;

 private:
  platform::CharacterReader characters_;
};

}  // namespace qxfax::dos
