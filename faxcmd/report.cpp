#include "faxcmd/report.h"

#include <array>

#include "board/codes.h"
#include "board/results.h"
#include "faxcmd/messages.h"
#include "faxcmd/receive_fax.h"

namespace qxfax::faxcmd {

namespace {

// Our own rows, looked at only when ResultMessages has none. The codes are
// ReceiveFax's negative results, which the result table's end marker would
// otherwise swallow (-1 is its marker code).
constexpr board::CodeText OwnMessages[] = {
    {RECEIVE_WRITE_FAILED, MSG_WRITE_FAILED},
    {RECEIVE_CREATE_FAILED, MSG_CREATE_FAILED},
};

const char* TableMessage(uint16_t result) {
  for (const board::CodeText& row : board::ResultMessages) {
    if (row.code == board::TABLE_END) break;
    if (row.code == result) return row.text;
  }
  for (const board::CodeText& row : OwnMessages) {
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

}  // namespace

void ReportResult(platform::Console& console, uint16_t result) {
  if (const char* message = TableMessage(result)) {
    platform::PrintString(console, message);
  } else {
    PrintUnknown(console, result);
  }
}

}  // namespace qxfax::faxcmd
