// What the utility's routines share once the board has been found.
#pragma once

#include "board/mailbox.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/idle.h"
#include "platform/keyboard.h"

namespace qxfax::faxcmd {

struct Session {
  board::Mailbox& mailbox;  // the window at the board segment LocateBoard gave
  platform::Files& files;
  platform::Console& console;
  platform::Keyboard& keyboard;
  platform::Idle& idle;
};

}  // namespace qxfax::faxcmd
