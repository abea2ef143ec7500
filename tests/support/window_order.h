// The order of a program's window accesses read back from the fake
// memory's transcript: the window is the board's between a post and its
// answer.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fake_memory.h"

namespace qxfax::test {

// What a program may not do while it waits for the board's answer.
enum class Forbidden {
  ANY_ACCESS,   // anything but a read of COMMAND, another post included
  DATA_WRITES,  // a write of anything but COMMAND
};

// Looks at what follows each post of a code other than IDLE, which no board
// answers, until the program has read COMMAND polls times; returns one
// line for each forbidden access found there (none when the program
// waited as it should), naming the code it followed.
std::vector<std::string> AccessesWhileWaiting(const std::vector<Event>& transcript, int polls,
                                              Forbidden forbidden);

}  // namespace qxfax::test
