// Reading faxcmd's standard output back: its trace lines, then its one
// final message.
#pragma once

#include <string>

namespace qxfax::test {

// Takes the trace lines of known code names off the front of output;
// returns how many there were, or -1 at a line that starts as one and is
// not.
int TakeTraceLines(std::string& output);

// Returns whether text is exactly one of the messages a run of faxcmd may
// end with, from the program's own tables ("Unknown result 0xNN" among them).
bool IsFinalMessage(const std::string& text);

}  // namespace qxfax::test
