// A fixture for the include check, never compiled: main.cpp is the Linux
// entry and may include Linux headers.
#include <csignal>
