// A fixture for the include check, never compiled: a file of the programs'
// own code that reaches for DOS directly.
#include <cstdint>

#include <dos.h>

#include "board/mailbox.h"
