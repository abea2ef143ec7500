// faxboard from its command line to its last breath: sets up the image,
// the window, the outbox and the peers, serves until SIGINT or SIGTERM (or
// until its image is cut short under it), and takes its signature away on
// the way out.
#pragma once

namespace qxfax::emulator {

// faxboard's entry: main.cpp's main only calls this, and the end-to-end tests
// run the built program. Returns the exit status: 0 after a stop, 1 when it
// could not serve or its image was cut, 2 for a bad command line.
int FaxboardMain(int argc, const char* const* argv);

}  // namespace qxfax::emulator
