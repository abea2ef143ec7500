// faxboard from its command line to its last breath: sets up the image,
// the window, the outbox and the peers, serves until SIGINT or SIGTERM,
// and takes its signature away on the way out.
#pragma once

namespace qxfax::emulator {

// Returns the exit status.
int FaxboardMain(int argc, const char* const* argv);

}  // namespace qxfax::emulator
