// Every value that faxcmd's routines hand back, in one place, with the codes
// they share a number with.
//
// Four kinds of code meet in faxcmd, and most of them in 8 bits:
//   - the board's answers in COMMAND (board/codes.h), 0-255;
//   - the board's RESULT byte (board/results.h), 0-255, success codes too;
//   - SendFax's own failures 0xFC-0xFF, which sit in RESULT's space so that
//     one table, ResultMessages, gives the final message of both;
//   - SendCommand's NO_RESPONSE, 0xFFFF, outside the 8 bits on purpose.
// 0xFFFF is also the end marker of the (code, text) tables (TABLE_END): an
// answer is compared with a code only, and a table only ever looked up with
// 0-255, so neither meaning can be taken for the other.
//
// The reception once returned all of its ends in that same 16-bit number:
// 27 for Esc, 0xFFFE for a file not made, 0xFFFF for a failed write, EOT
// (0x0F) for the good end, EOP (0x08) for "go on into the next file", and
// RESULT for everything else. A RESULT of 0x08 then read as EOP and sent the
// reception on into file after file, a RESULT of 0x0F or 0x8A read as a good
// end, one of 0x1B as a cancel, and 0xFFFF meant a failed write, no answer and a table's
// end at once. ReceiveFax therefore returns a ReceiveOutcome: how it ended,
// and the RESULT byte apart, only when the board is the one that failed.
#pragma once

#include <cstdint>

#include "board/results.h"

namespace qxfax::faxcmd {

// ---- SendCommand, waiting for an answer --------------------------------
// The board's answer, 0-255, or this when it never came. Callers compare the
// whole word with the code they expect, so a timeout never matches one.
constexpr uint16_t NO_RESPONSE = 0xFFFF;

// ---- SendFax: always 0-255 ----------------------------------------------
// The last block was answered as expected (BOARD_ACK for EOT, else
// LOAD_DATA). Shares 0 with RESULT_TRANSMIT_OK, whose message is the one
// printed for it.
constexpr uint16_t SEND_OK = board::RESULT_TRANSMIT_OK;
// The file could not be opened; nothing was posted.
using board::SEND_CANT_OPEN;   // 0xFC
// XMIT_INIT was not answered with BOARD_ACK, or not at all.
using board::SEND_DIAL_ERROR;  // 0xFD
// A PC_ACK (header or full block) was not answered with LOAD_DATA; or the
// final command was not answered as expected while RESULT told of a good end.
using board::SEND_LOAD_ERROR;  // 0xFE
// A read of the file failed; nothing was posted for that block.
using board::SEND_READ_ERROR;  // 0xFF
// Any other value is the board's RESULT, read when the final command was
// answered otherwise than expected. The board's codes stop short of 0xFC:
// a RESULT of 0xFC-0xFF (a window gone blank reads 0xFF) is not the board's
// and would blame the file or the dialling, so it gets SEND_LOAD_ERROR, as
// does a good end left standing (0x00, 0x8A), never "Transmit Ok".

// Whether a RESULT byte read after a failed exchange can be the board's own
// reason for it: not a good end, and not one of the codes above.
constexpr bool IsBoardFailure(uint8_t result) {
  return !board::IsGoodResult(result) && result < SEND_CANT_OPEN;
}

// ---- ReceiveFax ---------------------------------------------------------
// How one stretch ended.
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

// ---- The final messages -------------------------------------------------
// ResultMessages covers SendFax's every code that it has a row for. The
// reception's own ends (good, cancelled, a file not made or not written), a
// failed board whose RESULT names no failure, and a code without a row have
// none there: messages.h holds our texts for them, so that every run still
// ends with one clear line (report.h chooses).

}  // namespace qxfax::faxcmd
