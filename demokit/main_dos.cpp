// demokit on DOS: the board by segment and offset, DOS files, the screen
// through the BIOS, and the telephone number from the command tail.
#include <array>

#include "demokit/demokit.h"
#include "platform/dos/bios_screen.h"
#include "platform/dos/bios_time.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_keyboard.h"
#include "platform/dos/dos_memory.h"

// demokit.com's entry, its main: crt0.S calls DosStart (platform/dos/runtime.cpp),
// which calls this. Returns the exit status.
extern "C" int DosMain() {
  qxfax::dos::DosMemory memory;
  qxfax::dos::DosFiles files;
  qxfax::dos::DosConsole console;
  qxfax::dos::DosKeyboard keyboard;
  qxfax::dos::BiosScreen screen;
  qxfax::dos::BiosTicks ticks;
  // The first argument, as a C runtime's argv[1] would hold it; a tail holds
  // at most 126 characters.
  std::array<char, 128> telephone{};
  const char* number = qxfax::dos::FirstWord(qxfax::dos::CommandTail(), telephone);
  qxfax::demokit::Services services{memory, files, console, keyboard, screen, ticks};
  return qxfax::demokit::DemokitMain(services, number);
}
