// Receiving one stretch of an incoming fax into one file.
#pragma once

#include <cstdint>
#include <span>

#include "board/mailbox.h"
#include "faxcmd/session.h"

namespace qxfax::faxcmd {

// Modes: go on with the reception that the previous call left at EOP, or
// post RECV_INIT at once. Any other mode is written into mailbox byte 6 and
// the routine waits for the board to report a call.
constexpr int16_t RECEIVE_CONTINUE = -1;
constexpr int16_t RECEIVE_POST_INIT = 0;
constexpr int16_t RECEIVE_WAIT = 1;

// The station-ID buffer: 20 characters and a zero byte.
constexpr std::size_t STATION_BUFFER_LENGTH = board::STATION_ID_LENGTH + 1;

// How one stretch ended. The kinds are kept apart from the board's RESULT:
// in one number a RESULT of 0x08 read as EOP and sent the reception on into
// file after file, and a RESULT of 0x0F or 0x8A read as a good end.
enum class ReceiveEnd : uint8_t {
  STRETCH_DONE,   // a real EOP: this file is complete, the call goes on into the next
  RECEIVED,       // EOT: the call is complete, closed with PC_ACK and IDLE
  BOARD_FAILED,   // the board answered a PC_ACK otherwise, or not at all; see result
  CANCELLED,      // Esc while waiting for a call
  CREATE_FAILED,  // the file could not be created
  WRITE_FAILED,   // a write, or the close that stores the last of it, failed
};

struct ReceiveOutcome {
  ReceiveEnd end;
  uint8_t result;  // with BOARD_FAILED: the board's RESULT byte then; else 0
};

// Stores one stretch in the file dos_name, replacing an old one. station
// holds the local identifier on entry and, in the starting modes, the
// remote one afterwards. Returns how the stretch ended; the file keeps
// whatever was stored before a failure.
ReceiveOutcome ReceiveFax(Session& session, const char* dos_name,
                          std::span<uint8_t, STATION_BUFFER_LENGTH> station, int16_t mode);

}  // namespace qxfax::faxcmd
