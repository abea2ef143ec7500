// --help and --version of faxcmd and demokit on Linux. The programs take no
// options of their own: only a command line that is exactly one of these
// words is answered here, before any file or board is touched; every other
// command line goes to the program as it always has.
#pragma once

namespace qxfax::linux {

struct ProgramHelp {
  const char* name;   // "faxcmd"
  const char* usage;  // the text --help prints, ending in a newline
};

// Prints the usage (--help, -h) or the version (--version) when that is the
// only argument; returns whether it did, and the program then exits 0.
bool AnswerHelp(int argc, const char* const* argv, const ProgramHelp& help);

}  // namespace qxfax::linux
