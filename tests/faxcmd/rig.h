// A faxcmd run over fakes: scripted board, files in memory, console,
// keyboard and idle count that cost nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/codes.h"
#include "faxcmd/faxcmd.h"
#include "faxcmd/session.h"
#include "tests/support/memory_files.h"
#include "tests/support/fake_memory.h"
#include "tests/support/fakes.h"
#include "tests/support/faxcmd_output.h"
#include "tests/support/scripted_board.h"

namespace qxfax::test {

constexpr const char* CONFIG_NAME = "\\fax\\config.fax";

struct Rig {
  Rig();

  // The board answers INIT with GOOD_INIT.
  ScriptedBoard& GoodReset();
  // Runs RunFaxcmd over the tail as DOS gives it; returns its exit status
  // (FAXCMD_EXIT_STATUS on every path).
  int Run(const std::string& tail);
  // The same over other files, such as the host's own.
  int RunWith(platform::Files& other_files, const std::string& tail);
  // The services as the program's routines take them, over the board's
  // window, for tests that call a routine directly.
  faxcmd::Session Session() { return {board.Window(), files, console, keyboard, idle}; }

  FakeMemory memory;
  ScriptedBoard board{memory, BOARD_SEGMENT};
  MemoryFiles files;
  FakeConsole console;
  FakeKeyboard keyboard;
  FakeIdle idle;
};

}  // namespace qxfax::test
