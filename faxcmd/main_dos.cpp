// faxcmd on DOS: the DOS and BIOS services wired into the program, and the
// command tail handed over as DOS gave it.
#include "faxcmd/faxcmd.h"
#include "platform/dos/bios_time.h"
#include "platform/dos/command_tail.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_keyboard.h"
#include "platform/dos/dos_memory.h"

// faxcmd.com's entry, its main: crt0.S calls DosStart (platform/dos/runtime.cpp),
// which calls this. Returns the exit status.
extern "C" int DosMain() {
  qxfax::dos::DosMemory memory;
  qxfax::dos::DosFiles files;
  qxfax::dos::DosConsole console;
  qxfax::dos::DosKeyboard keyboard;
  qxfax::dos::DosIdle idle;
  qxfax::faxcmd::Services services{memory, files, console, keyboard, idle};
  return qxfax::faxcmd::RunFaxcmd(services, qxfax::dos::CommandTail());
}
