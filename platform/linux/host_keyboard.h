// The keyboard on Linux: standard input, a terminal in non-canonical,
// no-echo mode while the program reads keys.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keyboard.h"

namespace qxfax::linux {

class HostKeyboard final : public platform::Keyboard {
 public:
  HostKeyboard() = default;
  ~HostKeyboard() override;
  HostKeyboard(const HostKeyboard&) = delete;
  HostKeyboard& operator=(const HostKeyboard&) = delete;

  bool KeyWaiting() override;
  // At the end of the input (a pipe that has run dry) there is no one left
  // to press a key, so this gives Esc rather than wait for ever.
  uint16_t ReadKey() override;
  uint8_t ReadChar() override;

 private:
  void Start();
  // Reads what standard input has within timeout_ms; false at its end.
  bool Fill(int timeout_ms);
  bool Decode();

  bool started_ = false;
  bool at_end_ = false;
  uint8_t pending_[64] = {};
  std::size_t pending_length_ = 0;
  uint16_t keys_[16] = {};
  std::size_t key_count_ = 0;
  platform::CharacterReader characters_;
};

// Puts back the terminal modes changed by HostKeyboard; safe to call from a
// signal handler and more than once.
void RestoreTerminal();

}  // namespace qxfax::linux
