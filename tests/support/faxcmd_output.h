// faxcmd's standard output, as a test expects it and as it reads it back:
// its trace lines, then its one final message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qxfax::test {

// Returns SendCommand's trace line for a code posted and the answer read,
// both by their names ("pc ack", "load data").
std::string Trace(const std::string& sent, const std::string& response);
// Returns the two lines of the reset every run starts with on a good board.
std::string ResetTrace();
// Returns a whole run that sends a file of length bytes to a board that
// takes every block: reset, dial, header, blocks, "Transmit Ok".
std::string SendTrace(std::size_t length);
// Returns a whole run that receives one call made of stretches of these
// lengths: reset, every block, the closing exchange, "Receive Ok".
std::string ReceiveTrace(const std::vector<std::size_t>& lengths);

// Takes the trace lines of known code names off the front of output;
// returns how many there were, or -1 at a line that starts as one and is
// not.
int TakeTraceLines(std::string& output);

// Returns whether text is exactly one of the messages a run of faxcmd may
// end with, from the program's own tables ("Unknown result 0xNN" among them).
bool IsFinalMessage(const std::string& text);

}  // namespace qxfax::test
