// faxboard serving a relayed window: the Board answers on a RelayWindow
// kept in step, over the port, with the window of the resident relay in DOS.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "emulator/board.h"
#include "emulator/relay_port.h"
#include "emulator/relay_window.h"

namespace qxfax::emulator {

// Makes a Board on the window it is given, with faxboard's line and options.
using BoardMaker = std::function<std::unique_ptr<Board>(Window&)>;

// Serves until stop: connects (again and again: DOSBox may not be up yet,
// and comes back after a restart), brings the windows in step, and polls a
// Board made afresh for each connection once the relay answers, with the
// signature in place as on a board that has just come up (COMMAND as the
// program left it: see RelayWindow::ComeUp). A lost connection ends the Board, as a board switched off, so that
// the call in progress is recorded as failed; the program in DOS then sees
// a board that stops answering. Returns when stop turns true.
void ServeRelayed(RelayPort& port, const BoardMaker& make_board, const std::atomic<bool>& stop,
                  const Report& report);

}  // namespace qxfax::emulator
