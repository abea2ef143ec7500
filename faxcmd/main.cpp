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

int main(int argc, char** argv) {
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

  qxfax::host::ProgramMemory memory("faxcmd", qxfax::host::HintTime::AT_ONCE);
  qxfax::host::HostFiles files;
  qxfax::host::HostConsole console;
  qxfax::host::HostKeyboard keyboard;
  qxfax::host::HostIdle idle;
  qxfax::faxcmd::Services services{memory, files, console, keyboard, idle};
  return qxfax::faxcmd::RunFaxcmd(services, {tail.data(), tail.size()});
}
