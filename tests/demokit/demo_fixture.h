// One run of the demonstration over fakes: memory with a scripted board,
// files in memory, screen cells, keys from a list and a clock that costs
// nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "board/codes.h"
#include "board/config_record.h"
#include "demokit/demokit.h"
#include "tests/support/memory_files.h"
#include "tests/support/fake_memory.h"
#include "tests/support/fake_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/scripted_board.h"

namespace qxfax::test {

// Keys from a list; remembers the clock and the screen at every byte the
// program takes, so a test can tell how long the program waited before
// asking and what it showed then.
class ClockedKeyboard final : public platform::Keyboard {
 public:
  ClockedKeyboard(FakeTicks& ticks, const FakeScreen& screen) : ticks_(ticks), screen_(screen) {}
  FakeKeyboard keys;
  std::vector<uint64_t> tick_reads_at_char;
  std::vector<ScreenGrid> screen_at_char;

  bool KeyWaiting() override { return keys.KeyWaiting(); }
  uint16_t ReadKey() override { return keys.ReadKey(); }
  uint8_t ReadChar() override {
    tick_reads_at_char.push_back(ticks_.reads);
    screen_at_char.push_back(screen_);
    return keys.ReadChar();
  }

 private:
  FakeTicks& ticks_;
  const FakeScreen& screen_;
};

struct Demo {
  Demo() { files.files["config.fax"] = std::vector<uint8_t>(board::CONFIG_RECORD_LENGTH, 0); }

  // A board at segment whose script the test then writes; it answers the
  // reset with GOOD_INIT unless told otherwise.
  ScriptedBoard& Board(bool good_init = true, uint16_t segment = BOARD_SEGMENT) {
    board.emplace(memory, segment);
    if (good_init) board->Answer(board::INIT, board::GOOD_INIT);
    return *board;
  }
  // The key at the prompt, then the menu's keys.
  void Keys(std::initializer_list<uint16_t> bios_keys) {
    for (uint16_t key : bios_keys) keyboard.keys.Press(key);
  }
  // Any key at the prompt, then the menu entry chosen with Down and Enter.
  void Choose(int entry) {
    keyboard.keys.PressChar(' ');
    for (int i = 0; i < entry; ++i) keyboard.keys.PressExtended(platform::SCAN_DOWN);
    keyboard.keys.PressChar(platform::KEY_ENTER);
  }
  int Run(const char* telephone = "5551234") { return demokit::DemokitMain(services, telephone); }

  // The screen as the run left it just before its final clear.
  const ScreenGrid& Final() const { return screen.BeforeLastClear(); }
  // The codes the program posted after the reset (which posts ERROR_CLEAR,
  // INIT and IDLE).
  std::vector<uint8_t> Posted() const {
    std::vector<uint8_t> codes = board->PostedCodes();
    if (!codes.empty() && codes.front() == board::INIT) codes.erase(codes.begin());
    return codes;
  }
  uint8_t Byte(uint16_t offset) { return memory.At(BOARD_SEGMENT, offset); }

  FakeMemory memory;
  FakeScreen screen;
  FakeConsole console;
  FakeTicks ticks;
  ClockedKeyboard keyboard{ticks, screen};
  MemoryFiles files;
  demokit::Services services{memory, files, console, keyboard, screen, ticks};
  std::optional<ScriptedBoard> board;
};

}  // namespace qxfax::test
