// What driving a program against the board shares for faxcmd and demokit:
// what it came to, the keys typed into the program, each at its time after
// the start, and the user's Esc when the program waits for ever. A write
// that fails is never passed over: the program's input closed is a program
// that must end soon, any other failure stops the run with its reason.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bench/soak/soak_board.h"
#include "tests/support/process.h"

namespace qxfax::soak {

// What a drive saw: all the program said (its standard output, or every
// byte its terminal got), how it ended, and the user's part.
struct Driven {
  std::string said;
  int status = -1;  // its exit status; -1 when a signal ended it
  int signal = 0;   // the signal that ended it; 0 when it exited
  int nudges = 0;   // the Esc and Ctrl-C it was given
  bool user_stepped_in = false;
  std::string stopped;  // why the soak ended it; empty when it ended by itself
};

// Ends program, which did wrong, with SIGKILL; driven keeps why.
void Stop(test::Process& program, const std::string& why, Driven& driven);

// A key typed into the program at a time after its start.
struct Press {
  Clock::duration at;
  std::string key;
};

class Keyboard {
 public:
  explicit Keyboard(test::Process& program) : program_(program) {}

  // Types key. Returns false when the write failed otherwise than on the
  // program's input closed, why then saying so; after a closed input it
  // types nothing more and returns true.
  bool Type(std::string_view key, std::string& why);
  // Types each press of presses due by now (started + at) that is not typed
  // yet, in their order in presses; the same presses each time. Returns as
  // Type.
  bool TypeDue(const std::vector<Press>& presses, Clock::time_point started, Clock::time_point now,
               std::string& why);
  // For a program not seen to end yet: returns why it is wrong when its
  // input closed a while before now (a program gone closes its input, and
  // ends with it), or an empty text.
  std::string ClosedYetRunning(Clock::time_point now) const;

 private:
  test::Process& program_;
  std::vector<bool> typed_;  // of the presses given to TypeDue, by their place
  std::string closed_;       // why the write that found the input closed failed
  Clock::time_point closed_at_{};
};

}  // namespace qxfax::soak
