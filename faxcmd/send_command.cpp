#include "faxcmd/send_command.h"

#include "platform/console.h"

namespace qxfax::faxcmd {

namespace {
constexpr const char TRACE_SENT[] = "Command sent: $";
constexpr const char TRACE_RESPONSE[] = "\t\tResponse: $";
constexpr const char TRACE_END[] = "\r\n$";
}  // namespace

void PrintCodeName(platform::Console& console, uint16_t code, const board::CodeText* table) {
  platform::PrintString(console, board::CodeName(code, table));
}

uint16_t SendCommand(Session& session, uint16_t code_word) {
  auto code = static_cast<uint8_t>(code_word & 0xFF);
  // The first half goes out before the post, so a board that never answers
  // leaves the user looking at the command it is stuck on.
  platform::PrintString(session.console, TRACE_SENT);
  PrintCodeName(session.console, code, board::StatusNames);
  platform::PrintString(session.console, TRACE_RESPONSE);

  session.mailbox.PostCommand(code);

  uint16_t result = code_word;
  if ((code_word & WAIT_RESPONSE) != 0) {
    result = NO_RESPONSE;
    for (uint32_t poll = 0; poll < POLL_LIMIT; ++poll) {
      if (session.mailbox.ReadCommand() != code) {
        // Take the answer from a second read: the first one only told us
        // that the board has begun to answer.
        result = session.mailbox.ReadCommand();
        break;
      }
      session.idle.Count();
    }
  }

  PrintCodeName(session.console, static_cast<uint16_t>(result & 0xFF), board::StatusNames);
  platform::PrintString(session.console, TRACE_END);
  return result;
}

}  // namespace qxfax::faxcmd
