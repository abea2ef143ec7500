// The state one run of the demonstration owns and hands to its exchanges.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "board/config_record.h"
#include "board/mailbox.h"
#include "demokit/demokit.h"
#include "demokit/log_pane.h"
#include "demokit/text_screen.h"

namespace qxfax::demokit {

struct Session {
  Session(const Services& services_in, const char* telephone_in)
      : services(services_in), screen(services_in.screen), pane(screen),
        telephone(telephone_in) {}

  // Console output: plain lines on standard output until the screen is laid
  // out, then text at the screen's cursor.
  void Say(std::string_view text) {
    if (laid_out) {
      screen.WriteConsole(text);
    } else {
      platform::WriteText(services.console, text);
    }
  }
  bool BoardFound() const { return segment != 0; }
  // The board's window; only to be used once a board has been found.
  board::Mailbox Window() const { return {services.memory, segment}; }

  const Services& services;
  TextScreen screen;
  LogPane pane;
  const char* telephone;
  board::ConfigRecord record{};
  uint16_t segment = 0;  // of the board's window; 0 while no board has been found
  std::array<uint8_t, board::DATA_BUFFER_LENGTH> block{};
  bool laid_out = false;
};

}  // namespace qxfax::demokit
