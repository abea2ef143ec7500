// faxcmd: send one file to a telephone number, or receive faxes into
// numbered files, through the fax board's shared window.
#pragma once

#include <span>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/idle.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace qxfax::faxcmd {

// Whatever happened, the program ends with this status: the outcome is told
// by the final message alone.
constexpr int FAXCMD_EXIT_STATUS = 36;

// The settings record, from the root of the current drive.
inline constexpr char CONFIG_FILE[] = "\\fax\\config.fax";

// The services the program runs on.
struct Services {
  platform::PhysicalMemory& memory;
  platform::Files& files;
  platform::Console& console;
  platform::Keyboard& keyboard;
  platform::Idle& idle;
};

// Runs the program once over the raw DOS command tail (a blank, the
// arguments, a carriage return); prints exactly one final message and
// returns FAXCMD_EXIT_STATUS.
int RunFaxcmd(const Services& services, std::span<const char> command_tail);

}  // namespace qxfax::faxcmd
