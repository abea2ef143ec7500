// faxboard --background: the board serves from a child of its own, and the
// command returns only once the board is ready, or has failed, so that a
// script can go on to the programs at once.
#pragma once

namespace qxfax::emulator {

// Forks. In the parent, waits until the child is ready or gone and returns
// the exit status for faxboard: 0 once the child said it was ready (its
// ready line then printed, and "pid N" below it, for the script that is to
// stop it), or the child's own status (1 when it could not serve) when it
// ended first; its error is then already on standard error. In the child,
// which leaves the terminal's session and gives its standard output to
// /dev/null, returns -1 and sets ready_fd to where the ready line goes.
// When no child can be made, returns 1 after a line on standard error.
int Background(int& ready_fd);

// In the child: hands line ("ready SEGMENT IMAGE\n") to the waiting parent
// and closes ready_fd. Nothing when ready_fd is -1.
void TellReady(int& ready_fd, const char* line);

}  // namespace qxfax::emulator
