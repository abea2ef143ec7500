// A fixture for the include check, never compiled: the C++ library's
// headers that need an operating system or a heap.
#include <string>
#include <cstdio>
#include "platform/dos/bios_screen.h"
