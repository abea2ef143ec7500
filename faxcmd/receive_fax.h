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

// Results of our own beside the board's codes.
constexpr uint16_t RECEIVE_CANCELLED = 27;        // Esc while waiting for a call
constexpr uint16_t RECEIVE_WRITE_FAILED = 0xFFFF;  // -1
constexpr uint16_t RECEIVE_CREATE_FAILED = 0xFFFE; // -2

// The station-ID buffer: 20 characters and a zero byte.
constexpr std::size_t STATION_BUFFER_LENGTH = board::STATION_ID_LENGTH + 1;

// Stores one stretch in the file dos_name, replacing an old one. station
// holds the local identifier on entry and, in the starting modes, the
// remote one afterwards. Returns EOT (15) when the board ended the
// reception, EOP (8) or another code COMMAND held after a block, the
// board's RESULT when a PC_ACK got a wrong answer or none, or
// RECEIVE_CANCELLED, RECEIVE_CREATE_FAILED, RECEIVE_WRITE_FAILED.
uint16_t ReceiveFax(Session& session, const char* dos_name,
                    std::span<uint8_t, STATION_BUFFER_LENGTH> station, int16_t mode);

}  // namespace qxfax::faxcmd
