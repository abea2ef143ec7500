// The one place where faxcmd posts a code and takes the board's answer,
// with its trace line.
#pragma once

#include <cstdint>

#include "board/codes.h"
#include "faxcmd/session.h"

namespace qxfax::faxcmd {

// Bit 15 of SendCommand's code word: wait for the board's answer.
constexpr uint16_t WAIT_RESPONSE = 0x8000;
// SendCommand's result when the board never answered.
constexpr uint16_t NO_RESPONSE = 0xFFFF;
// Reads of COMMAND before giving up, one idle count after each.
constexpr uint32_t POLL_LIMIT = 65536;

// Prints the text of the first row of table whose code is code, or the end
// marker's text.
void PrintCodeName(platform::Console& console, uint16_t code, const board::CodeText* table);

// Posts the low 8 bits of code_word into COMMAND and prints one trace line.
// Returns, with WAIT_RESPONSE, the board's answer 0-255 or NO_RESPONSE after
// POLL_LIMIT polls; without it, code_word unchanged.
uint16_t SendCommand(Session& session, uint16_t code_word);

}  // namespace qxfax::faxcmd
