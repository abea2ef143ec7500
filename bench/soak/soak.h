// One run of a built program against the soak's random board, and what the
// soak keeps of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dice.h"

namespace qxfax::soak {

struct Outcome {
  bool ok = true;
  std::string why;          // what went wrong, when not ok
  std::string ending;       // how the run ended: the final message, or demokit's way out
  std::string board;        // "played", "killed", "cut", "hung"
  uint32_t moves = 0;       // the board's answers and codes of its own
  double end_seconds = 0;   // from the board giving the run its end (closing or going) to the exit
  bool user_stepped_in = false;  // an Esc or Ctrl-C was needed after the board went
};

inline Outcome Failed(std::string why) {
  Outcome outcome;
  outcome.ok = false;
  outcome.why = std::move(why);
  return outcome;
}

// Every draw of a run comes from its seed.
using test::Dice;

// Runs program (the path of the built faxcmd or demokit) once in dir, an
// empty folder of its own, with everything drawn from seed.
Outcome RunFaxcmd(const std::string& program, const std::string& dir, uint32_t seed);
Outcome RunDemokit(const std::string& program, const std::string& dir, uint32_t seed);

// Checks of what a program left on its output or standard error; each
// returns what is wrong, or an empty text.
std::string SanitizerReport(const std::string& text);

// A run's files: what it gives the program.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qxfax::soak
