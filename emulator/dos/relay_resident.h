// What stays in memory when relay.com has installed the relay: the link's
// state, the shadow of what faxboard holds of the window, the frame being
// read, the one being sent (sent from the shadow), and the timer entry (relay_hooks.S) with its
// C++ half. On each tick of the sped-up timer (1 kHz) the relay reads the
// serial port, applies what faxboard wrote, and sends what the program
// wrote.
#pragma once

#include <cstdint>

#include "emulator/dos/relay_frame_out.h"
#include "platform/dos/dos_calls.h"
#include "relay/frame.h"
#include "relay/runs.h"
#include "relay/session.h"

namespace qxfax::boardtsr {

constexpr uint8_t RELAY_TIMER_INTERRUPT = 0x08;
constexpr char RELAY_MARK[] = "qxfax relay";

struct RelayState {
  char mark[sizeof RELAY_MARK];
  uint16_t size;     // sizeof(RelayState) of the copy that installed it
  uint16_t segment;  // of the window
  uint16_t port;     // the UART's base
  bool lines_up;     // CTS or DSR were up at the last tick
  bool ever_up;      // faxboard has answered once since install
  bool nak_owed;     // the relay lost its place: say so before anything else
  bool snapshot_owed;
  uint8_t snapshot_nonce;
  uint16_t frames_in;
  uint16_t frames_out;
  uint16_t lost;       // frames dropped as damaged, and overruns
  relay::Session session;
  relay::FrameReader reader;
  uint8_t shadow[relay::WINDOW_LENGTH];
  // The frame on its way is never kept whole: its header is, and its
  // payload's bytes are the shadow's, read as they go out (relay_frame_out.cpp).
  FrameOut out;
};

extern RelayState relay_state;

}  // namespace qxfax::boardtsr

extern "C" {
void RelayTimerEntry();
extern qxfax::dos::Vector OldRelayTimerVector;
// The C++ half, called on the entry's own stack, interrupts off.
void RelayTick();
}
