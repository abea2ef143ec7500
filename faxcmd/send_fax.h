// Sending one file through the board: dial, header line, blocks.
#pragma once

#include <cstdint>
#include <span>

#include "board/mailbox.h"
#include "board/results.h"
#include "faxcmd/outcomes.h"
#include "faxcmd/session.h"

namespace qxfax::faxcmd {

// The header line fills TEXT_AREA exactly, with no terminator.
constexpr uint16_t HEADER_LINE_LENGTH = board::TEXT_AREA_LENGTH;
// The longest number that fits in TEXT_AREA with its zero byte.
constexpr uint16_t MAX_DIAL_LENGTH = board::TEXT_AREA_LENGTH - 1;

// Sends the file dos_name. number (zero-terminated, or nullptr to skip
// dialling and header) goes into TEXT_AREA before XMIT_INIT, header after the
// board's BOARD_ACK; byte8 goes into mailbox byte 8; final_command goes with
// the last, short block. Returns SEND_OK when the last block was answered as
// expected (BOARD_ACK for EOT, else LOAD_DATA), SEND_CANT_OPEN,
// SEND_DIAL_ERROR, SEND_LOAD_ERROR, SEND_READ_ERROR, or the board's RESULT
// when the last block was answered otherwise (outcomes.h).
// No number and a code other than EOT serve a toolkit program sending a font to a waiting board.
uint16_t SendFax(Session& session, const char* number,
                 std::span<const uint8_t, HEADER_LINE_LENGTH> header, const char* dos_name,
                 uint16_t byte8, uint16_t final_command);

}  // namespace qxfax::faxcmd
