// Console, keyboard, idle count and clock for tests: each costs nothing and
// keeps what the program did with it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/ticks.h"

namespace qxfax::test {

class FakeConsole final : public platform::Console {
 public:
  void Write(std::span<const char> bytes) override { output.append(bytes.data(), bytes.size()); }
  std::string output;
};

// Keys fed from a list. A key can be held back until the program has asked
// KeyWaiting a number of times, to place it in the middle of a wait.
class FakeKeyboard final : public platform::Keyboard {
 public:
  // A BIOS key: scan code high, character low. after_checks: KeyWaiting calls
  // (counted from the start) before it is there.
  void Press(uint16_t key, uint64_t after_checks = 0) { keys_.push_back({key, after_checks}); }
  void PressChar(uint8_t character, uint64_t after_checks = 0) { Press(character, after_checks); }
  void PressExtended(uint8_t scan, uint64_t after_checks = 0) {
    Press(static_cast<uint16_t>(scan << 8), after_checks);
  }

  bool KeyWaiting() override {
    ++checks_;
    return !keys_.empty() && keys_.front().after_checks < checks_;
  }
  // With no keys left, gives Esc, as the Linux keyboard does at the end of
  // its input, so a test that runs out of keys ends instead of hanging.
  uint16_t ReadKey() override {
    ++reads_;
    if (keys_.empty()) return platform::BIOS_ESC;
    uint16_t key = keys_.front().key;
    keys_.pop_front();
    return key;
  }
  uint8_t ReadChar() override {
    return characters_.Next([this] { return ReadKey(); });
  }

  uint64_t Checks() const { return checks_; }
  uint64_t Reads() const { return reads_; }
  std::size_t Left() const { return keys_.size(); }

 private:
  struct Pending {
    uint16_t key;
    uint64_t after_checks;
  };
  std::deque<Pending> keys_;
  uint64_t checks_ = 0;
  uint64_t reads_ = 0;
  platform::CharacterReader characters_;
};

class FakeIdle final : public platform::Idle {
 public:
  void Count() override {
    ++counts;
    if (on_count) on_count();
  }
  uint64_t counts = 0;
  std::function<void()> on_count;
};

// A clock that moves only when read: each Read returns now, then adds step.
class FakeTicks final : public platform::Ticks {
 public:
  uint32_t Read() override {
    ++reads;
    uint32_t value = now;
    now = (now + step) % platform::TICKS_PER_DAY;
    return value;
  }
  uint32_t now = 1000;
  uint32_t step = 1;
  uint64_t reads = 0;
};

}  // namespace qxfax::test
