// demokit on Linux: the board through the memory image, DOS files in the
// working directory, the screen and keys through ncurses.
#include "demokit/demokit.h"
#include "platform/linux/curses/curses_keyboard.h"
#include "platform/linux/curses/curses_screen.h"
#include "platform/linux/host_console.h"
#include "platform/linux/host_files.h"
#include "platform/linux/host_idle.h"
#include "platform/linux/program_help.h"
#include "platform/linux/program_memory.h"

namespace {

constexpr qxfax::linux::ProgramHelp HELP{"demokit", R"(Usage: demokit NUMBER
       demokit --help | --version

demokit is the fax board's interactive demonstration, on an 80 x 25
terminal. It reads config.fax from the working directory, finds and resets
the board, and offers a menu: download faxfont.1 and then send testfax.doc to
the telephone number NUMBER, send testfax.doc alone, or wait for a call and
store it in recvfax.1. Every exchange with the board is shown in its log.
Arrow keys and Enter choose; Esc leaves.

Environment:
  QXFAX_MEMORY  the memory image faxboard serves, or /dev/mem for a real
                board (default $XDG_RUNTIME_DIR/qxfax/memory)
  QXFAX_DRIVE   the folder that stands for the root of the DOS drive (default /)

More: man demokit; faxboard(1) plays the board when there is none, and
make try in qxfax's source runs demokit against it in one command.
)"};

}  // namespace

int main(int argc, char** argv) {
  using namespace qxfax;
  if (linux::AnswerHelp(argc, argv, HELP)) return 0;
  // A hint about a missing board would be drawn over; it comes after the screen.
  linux::ProgramMemory memory("demokit", linux::HintTime::HELD);
  linux::HostFiles files;
  // Read before the screen is taken over, so the line stands where it is written.
  files.HintOnFailedOpen("demokit", demokit::CONFIG_FILE);
  linux::HostConsole console;
  linux::CursesScreen screen("demokit");
  linux::CursesKeyboard keyboard(screen);
  // Each reading of the clock is a wait: what was drawn goes out first.
  linux::PacedTicks ticks([&screen] { screen.Flush(); });
  demokit::Services services{memory, files, console, keyboard, screen, ticks};
  int status = demokit::DemokitMain(services, argc > 1 ? argv[1] : nullptr);
  linux::GiveBackTerminal();
  memory.SayHint();
  return status;
}
