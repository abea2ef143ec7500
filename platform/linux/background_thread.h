// Threads that work behind faxboard's poll loop: the page setter and its
// workers give way to the board, which answers the program at once.
#pragma once

namespace qxfax::linux {

// The nice value a background thread runs at.
constexpr int BACKGROUND_NICE = 10;

// Sets the calling thread, and only it (Linux gives each thread a nice
// value of its own; the threads it starts inherit it), to BACKGROUND_NICE.
// Returns whether it now runs at it; an unprivileged thread already nicer
// stays as it is.
bool LowerThisThread();

}  // namespace qxfax::linux
