// The one place where faxcmd posts a code and takes the board's answer,
// with its trace line.
#pragma once

#include <cstdint>

#include "board/codes.h"
#include "faxcmd/outcomes.h"
#include "faxcmd/session.h"

namespace qxfax::faxcmd {

// Bit 15 of SendCommand's code word: wait for the board's answer.
constexpr uint16_t WAIT_RESPONSE = 0x8000;
// Reads of COMMAND before giving up, one idle count after each.
constexpr uint32_t POLL_LIMIT = 65536;

// Prints the text of the first row of table whose code is code, or the end
// marker's text; returns nothing.
// The table is an argument for toolkit programs that name other codes (a RESULT) alike.
void PrintCodeName(platform::Console& console, uint16_t code, const board::CodeText* table);

// Posts the low 8 bits of code_word into COMMAND and prints one trace line.
// Returns, with WAIT_RESPONSE, the board's answer 0-255 or NO_RESPONSE after
// POLL_LIMIT polls; without it, code_word unchanged.
uint16_t SendCommand(Session& session, uint16_t code_word);

// Posts code with its trace line and does not wait; returns nothing.
inline void Post(Session& session, uint8_t code) { SendCommand(session, code); }

// Posts code with its trace line and waits; returns the board's answer 0-255,
// or NO_RESPONSE, which equals no code.
inline uint16_t PostAndWait(Session& session, uint8_t code) {
  return SendCommand(session, static_cast<uint16_t>(WAIT_RESPONSE | code));
}

}  // namespace qxfax::faxcmd
