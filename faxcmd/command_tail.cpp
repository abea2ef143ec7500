#include "faxcmd/command_tail.h"

namespace qxfax::faxcmd {

namespace {

constexpr char BLANK = ' ';
constexpr char CARRIAGE_RETURN = '\r';
constexpr char CASE_BIT = 0x20;  // setting it folds a letter to lower case

bool EndOfTail(char c) { return c == CARRIAGE_RETURN || c == '\0'; }

}  // namespace

CommandLine ParseCommandTail(std::span<const char> tail) {
  CommandLine line;
  if (tail.size() > COMMAND_TAIL_MAX || tail.size() < 2) return line;

  if ((tail[1] | CASE_BIT) == 'r') {
    line.request = Request::RECEIVE;
    return line;
  }

  std::size_t at = 1;
  std::size_t length = 0;
  for (; at < tail.size() && tail[at] != BLANK; ++at) {
    // The tail ended before a blank: there is no file name.
    if (EndOfTail(tail[at]) || length == PHONE_NUMBER_MAX) return line;
    line.PhoneNumber[length++] = tail[at];
  }
  if (at == tail.size()) return line;
  line.PhoneNumber[length] = '\0';
  ++at;  // the one blank between number and file name

  length = 0;
  for (; at < tail.size() && !EndOfTail(tail[at]); ++at) {
    if (length == SEND_FILE_NAME_MAX) return line;
    line.SendFileName[length++] = tail[at];
  }
  // An empty name is still a name: the send finds no such file and says so.
  line.SendFileName[length] = '\0';
  line.request = Request::SEND;
  return line;
}

}  // namespace qxfax::faxcmd
