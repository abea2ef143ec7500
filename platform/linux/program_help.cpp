/*
 * Answers a lone help or version word on standard output and returns true; other command lines,
 * longer ones included, print nothing and return false.
 */
#include "platform/linux/program_help.h"

#include <cstdio>
#include <cstring>

#include "qxfax/version.h"

namespace qxfax::linux {

bool AnswerHelp(int argc, const char* const* argv, const ProgramHelp& help) {
  if (argc != 2) return false;
  const char* word = argv[1];
  if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
    std::fputs(help.usage, stdout);
    return true;
  }
  if (std::strcmp(word, "--version") == 0) {
    std::printf("%s (qxfax) %s\n", help.name, QXFAX_VERSION);
    return true;
  }
  return false;
}

}  // namespace qxfax::linux
