// demokit's entry: the whole program behind the services it is given.
#pragma once

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/ticks.h"

namespace qxfax::demokit {

// The settings record, from the working directory.
inline constexpr char CONFIG_FILE[] = "config.fax";

struct Services {
  platform::PhysicalMemory& memory;
  platform::Files& files;
  platform::Console& console;  // standard output, until the screen is laid out
  platform::Keyboard& keyboard;
  platform::Screen& screen;
  platform::Ticks& ticks;
};

// Runs one demonstration with telephone as the number to dial (nullptr when
// the command line holds none). Returns the exit status, 0 on every path.
int DemokitMain(const Services& services, const char* telephone);

}  // namespace qxfax::demokit
