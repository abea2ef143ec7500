// faxcmd on Linux: the host services wired into the program, and the DOS
// command tail rebuilt from the arguments.
#include <csignal>
#include <string>

#include "faxcmd/faxcmd.h"
#include "platform/linux/host_console.h"
#include "platform/linux/host_files.h"
#include "platform/linux/host_idle.h"
#include "platform/linux/host_keyboard.h"
#include "platform/linux/program_memory.h"
#include "platform/linux/program_help.h"

namespace {

constexpr qxfax::linux::ProgramHelp HELP{"faxcmd", R"(Usage: faxcmd NUMBER FILE   send FILE as a fax to the telephone number NUMBER
       faxcmd r             receive faxes into \fax\receive.1, \fax\receive.2...
       faxcmd --help | --version

faxcmd drives a fax board through its shared-memory window: it finds the
board, programs it from \fax\config.fax, and prints one line for every
command it gives the board and one message at the end. Esc cancels the wait
for a call. The exit status is always 36; the last line tells the outcome.

Environment:
  QXFAX_MEMORY             the memory image faxboard serves, or /dev/mem for a
                           real board (default $XDG_RUNTIME_DIR/qxfax/memory)
  QXFAX_DRIVE              the folder that stands for the root of the DOS
                           drive, where \fax\ lies (default /)
  QXFAX_IDLE_MICROSECONDS  the pause between two polls of the board, in
                           microseconds (default 2000)

More: man faxcmd; faxboard(1) plays the board when there is none.
)"};

}  // namespace

int main(int argc, char** argv) {
  if (qxfax::linux::AnswerHelp(argc, argv, HELP)) return 0;

  // A reader that goes away (faxcmd r | head) would otherwise kill us in the
  // middle of an exchange, with a fax half stored and the board left
  // waiting; without it the trace is simply dropped and the run completes.
  std::signal(SIGPIPE, SIG_IGN);

  // DOS leaves one blank behind the program name and closes the tail with a
  // carriage return. A tail longer than DOS allows is passed on whole: the
  // program sees its length and answers with its usage text.
  std::string tail = " ";
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  tail += '\r';

  qxfax::linux::ProgramMemory memory("faxcmd", qxfax::linux::HintTime::AT_ONCE);
  qxfax::linux::HostFiles files;
  // Without it a first run ends "Can not open Config file." and no more.
  files.HintOnFailedOpen("faxcmd", qxfax::faxcmd::CONFIG_FILE);
  qxfax::linux::HostConsole console;
  qxfax::linux::HostKeyboard keyboard;
  qxfax::linux::HostIdle idle("faxcmd");
  qxfax::faxcmd::Services services{memory, files, console, keyboard, idle};
  return qxfax::faxcmd::RunFaxcmd(services, {tail.data(), tail.size()});
}
