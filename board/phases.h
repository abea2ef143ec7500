// The states of the board's side of the code exchange, and the names of the
// faults a test board shows on request. Two boards play them: faxboard's
// Board on Linux (emulator/board.h) and boardtsr's TsrBoard inside DOS for
// the DOS tests (emulator/dos/tsr_board.h). Both take their phases and
// fault names from here, so the two cannot drift apart. Freestanding: the
// DOS build compiles it with no standard library beyond <cstdint>.
#pragma once

#include <cstdint>

#include "board/codes.h"
#include "board/results.h"

namespace qxfax::board {

enum class Phase : uint8_t {
  NOT_RESET,  // no INIT answered with GOOD_INIT yet
  RESET,      // GOOD_INIT given, IDLE awaited
  READY,      // idle: a call may be made or offered
  DIALLING,   // XMIT_INIT taken; BOARD_ACK asks for the header line
  SENDING,    // LOAD_DATA given, a block awaited
  FONT,       // LOAD_FONT taken, blocks awaited
  DONE,       // BOARD_ACK at the end of an exchange
  OFFERING,   // RECV_INIT given, the program's PC_ACK awaited
  RECEIVING,  // a block handed over
  RECEIVED,   // EOT given, the closing PC_ACK awaited
  FAILED,     // ERROR given
  // Only faxboard's board, whose calls go to a far end that takes its time
  // and which can be told to stop answering, reaches these two.
  FINISHING,  // EOT taken; the far end's end of the call awaited
  SILENT,     // stopped answering until the next INIT
};

// Returns the phase's name as written above: "NOT_RESET", "READY", ...
constexpr const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::NOT_RESET: return "NOT_RESET";
    case Phase::RESET: return "RESET";
    case Phase::READY: return "READY";
    case Phase::DIALLING: return "DIALLING";
    case Phase::SENDING: return "SENDING";
    case Phase::FONT: return "FONT";
    case Phase::DONE: return "DONE";
    case Phase::OFFERING: return "OFFERING";
    case Phase::RECEIVING: return "RECEIVING";
    case Phase::RECEIVED: return "RECEIVED";
    case Phase::FAILED: return "FAILED";
    case Phase::FINISHING: return "FINISHING";
    case Phase::SILENT: return "SILENT";
  }
  return "?";
}

// Whether the board is in a call, sent or received, in this phase: the line
// is busy from dialling or offering until the exchange ends.
constexpr bool InCall(Phase phase) {
  switch (phase) {
    case Phase::DIALLING:
    case Phase::SENDING:
    case Phase::FONT:
    case Phase::OFFERING:
    case Phase::RECEIVING:
    case Phase::RECEIVED:
    case Phase::FINISHING:
      return true;
    default:
      return false;
  }
}

// One fault a test board can be asked for, by the name both boards' options
// take (faxboard's --init-answer and --dial-fault, boardtsr's /INIT: and
// /DIAL:), and the code or result it puts on the board.
struct FaultName {
  const char* name;
  uint8_t value;
};

// What INIT may be answered with. NO_INIT_ANSWER asks for no answer at all.
inline constexpr FaultName InitAnswerNames[] = {
    {"good", GOOD_INIT},
    {"bad-ram", BAD_RAM},
    {"bad-rom", BAD_ROM},
    {"board-fault", BOARD_FAULT},
};
inline constexpr char NO_INIT_ANSWER[] = "none";

// The caller's identifier of a call a test board offers without being told
// one (faxboard's --remote-id, boardtsr's /FROM:).
inline constexpr char UNKNOWN_CALLER[] = "UNKNOWN CALLER";

// The results a dial may fail with.
inline constexpr FaultName DialFaultNames[] = {
    {"no-dial-tone", RESULT_NO_DIAL_TONE},
    {"no-carrier", RESULT_NO_CARRIER},
    {"busy", RESULT_BUSY},
};

}  // namespace qxfax::board
