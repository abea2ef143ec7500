// The soak's command line:
//
//   qxfax_soak faxcmd|demokit [--minutes M] [--runs N] [--jobs J] [--seed S] [--program PATH]
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "tools/command_line.h"

namespace qxfax::soak {

struct Options {
  std::string which;   // "faxcmd" or "demokit"
  double minutes = 1;  // no run starts after them
  uint64_t runs = std::numeric_limits<uint64_t>::max();
  int jobs = 4;         // runs at a time
  uint32_t seed = 1;    // the first run's; each run after it takes the next
  std::string program;  // empty: the build's own program of that name
};

// Returns the soak's command line, its values going into options, for
// tools::ParseOrExit to parse as the tools parse theirs: a number that is
// none, an option without its value or an unknown option is a mistake.
// options outlives it.
std::unique_ptr<CLI::App> SoakCommandLine(Options& options);

}  // namespace qxfax::soak
