// demokit on Linux: the board through the memory image, DOS files in the
// working directory, the screen and keys through ncurses.
#include <time.h>

#include <cerrno>
#include <memory>

#include "demokit/demokit.h"
#include "platform/linux/curses/curses_keyboard.h"
#include "platform/linux/curses/curses_screen.h"
#include "platform/linux/host_console.h"
#include "platform/linux/host_files.h"
#include "platform/linux/host_idle.h"
#include "platform/linux/program_memory.h"

namespace {

// The waits watch the tick count without end; a millisecond's sleep between
// readings keeps them from holding a whole core, and a tick is 55 ms long.
// Each reading is a wait, so the screen is brought up to date first.
class PacedTicks final : public qxfax::platform::Ticks {
 public:
  explicit PacedTicks(qxfax::host::CursesScreen& screen) : screen_(screen) {}
  uint32_t Read() override {
    screen_.Flush();
    timespec pause{0, 1'000'000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return ticks_.Read();
  }

 private:
  qxfax::host::CursesScreen& screen_;
  qxfax::host::HostTicks ticks_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace qxfax;
  // A hint about a missing board would be drawn over; it comes after the screen.
  host::ProgramMemory memory("demokit", host::HintTime::HELD);
  host::HostFiles files;
  host::HostConsole console;
  host::CursesScreen screen("demokit");
  host::CursesKeyboard keyboard(screen);
  PacedTicks ticks(screen);
  demokit::Services services{memory, files, console, keyboard, screen, ticks};
  int status = demokit::DemokitMain(services, argc > 1 ? argv[1] : nullptr);
  host::GiveBackTerminal();
  memory.SayHint();
  return status;
}
