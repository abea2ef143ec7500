#include "faxcmd/report.h"

#include <array>

#include "board/codes.h"
#include "board/results.h"
#include "faxcmd/messages.h"
#include "faxcmd/outcomes.h"

namespace qxfax::faxcmd {

namespace {

const char* TableMessage(uint16_t result) {
  for (const board::CodeText& row : board::ResultMessages) {
    if (row.code == board::TABLE_END) break;
    if (row.code == result) return row.text;
  }
  return nullptr;
}

void PrintUnknown(platform::Console& console, uint16_t result) {
  constexpr char digits[] = "0123456789ABCDEF";
  // Two hex digits for the board's byte codes, four for anything wider.
  int width = result > 0xFF ? 4 : 2;
  std::array<char, 7> text{};
  int n = 0;
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) text[n++] = digits[(result >> shift) & 0xF];
  text[n++] = '\r';
  text[n++] = '\n';
  text[n] = '$';
  platform::PrintString(console, MSG_UNKNOWN_RESULT);
  platform::PrintString(console, text.data());
}

// Whether the board's RESULT byte names a failure that has a message: the
// table also holds the two good ends, and the send routine's own codes,
// which the board never writes and which speak of the file to send.
bool NamesAFailure(uint8_t result) {
  return IsBoardFailure(result) && TableMessage(result) != nullptr;
}

struct EndMessage {
  ReceiveEnd end;
  const char* text;
};

// The ends that carry a message of their own; a failed board is told by its
// RESULT.
constexpr EndMessage ReceptionMessages[] = {
    {ReceiveEnd::RECEIVED, MSG_RECEIVE_OK},
    {ReceiveEnd::CANCELLED, MSG_RECEIVE_CANCELLED},
    {ReceiveEnd::CREATE_FAILED, MSG_CREATE_FAILED},
    {ReceiveEnd::WRITE_FAILED, MSG_WRITE_FAILED},
};

}  // namespace

void ReportResult(platform::Console& console, uint16_t result) {
  if (const char* message = TableMessage(result)) {
    platform::PrintString(console, message);
  } else {
    PrintUnknown(console, result);
  }
}

const char* ReceptionMessage(ReceiveOutcome outcome) {
  for (const EndMessage& row : ReceptionMessages) {
    if (row.end == outcome.end) return row.text;
  }
  // BOARD_FAILED, and a STRETCH_DONE that nobody went on with.
  if (outcome.end == ReceiveEnd::BOARD_FAILED && NamesAFailure(outcome.result)) {
    return TableMessage(outcome.result);
  }
  return MSG_RECEIVE_FAILED;
}

}  // namespace qxfax::faxcmd
