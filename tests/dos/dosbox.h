// DOSBox for tests: headless (SDL's dummy drivers), a configuration of its
// own, a host folder as drive C:, batch lines run from its AUTOEXEC, and
// the .COM programs of the DOS build.
#pragma once

#include <string>
#include <vector>

namespace qxfax::test {

// The .COM programs the DOS build made, by name ("faxcmd.com").
std::string DosProgram(const std::string& name);

// Batch lines that append the ERRORLEVEL the line before them left to file,
// as a decimal number and CR LF. DOS tests ERRORLEVEL only as "at least",
// so each value has its line; only one of them matches.
std::vector<std::string> ExitStatusInto(const std::string& file);

// Returns the number a file of ExitStatusInto holds, or -1 when it holds
// none (the program never ended, or DOSBox stopped first).
int ReadExitStatus(const std::string& path);

struct DosRun {
  bool finished = false;  // DOSBox ran every line and quit within its time
  std::string log;        // what DOSBox said on its own output
};

// Runs lines in DOSBox with drive (a host folder) as C: and the current
// drive; dir holds the configuration and DOSBox's home. DOSBox is killed
// after timeout_seconds. serial1 is DOSBox's setting for COM1 ("nullmodem
// port:5100 ..." for the relay's tests). core is DOSBox's CPU core: "auto"
// runs real-mode programs on its interpreter; "dynamic" recompiles them,
// some five times faster, for a test that waits out a program's poll limit.
DosRun RunDosBox(const std::string& dir, const std::string& drive,
                 const std::vector<std::string>& lines, int timeout_seconds,
                 const std::string& serial1 = "disabled", const std::string& core = "auto");

}  // namespace qxfax::test
