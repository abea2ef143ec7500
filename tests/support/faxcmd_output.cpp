#include "tests/support/faxcmd_output.h"

#include <set>

#include "board/codes.h"
#include "board/results.h"
#include "faxcmd/messages.h"

namespace qxfax::test {

namespace {

std::string Text(const char* dollar_text) {
  std::string text(dollar_text);
  return text.substr(0, text.find('$'));
}

const std::set<std::string>& FinalMessages() {
  static const std::set<std::string> messages = [] {
    std::set<std::string> all;
    for (const board::CodeText& row : board::ResultMessages) {
      if (row.code != board::TABLE_END) all.insert(Text(row.text));
    }
    for (const char* own : {faxcmd::MSG_NO_BOARD, faxcmd::MSG_NO_CONFIG, faxcmd::MSG_CONFIG_READ,
                            faxcmd::MSG_INIT_FAILED, faxcmd::MSG_RECEIVE_OK,
                            faxcmd::MSG_RECEIVE_CANCELLED, faxcmd::MSG_USAGE, faxcmd::MSG_WRITE_FAILED,
                            faxcmd::MSG_CREATE_FAILED, faxcmd::MSG_RECEIVE_FAILED}) {
      all.insert(Text(own));
    }
    return all;
  }();
  return messages;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

int TakeTraceLines(std::string& output) {
  std::set<std::string> names;
  for (const board::CodeText& row : board::StatusNames) names.insert(Text(row.text));
  const std::string sent = "Command sent: ", response = "\t\tResponse: ";
  int lines = 0;
  while (output.rfind(sent, 0) == 0) {
    std::size_t middle = output.find(response);
    std::size_t end = output.find("\r\n");
    if (middle == std::string::npos || end == std::string::npos || end < middle) return -1;
    std::string posted = output.substr(sent.size(), middle - sent.size());
    std::string answer = output.substr(middle + response.size(), end - middle - response.size());
    if (names.count(posted) == 0 || names.count(answer) == 0) return -1;
    output.erase(0, end + 2);
    ++lines;
  }
  return lines;
}

bool IsFinalMessage(const std::string& text) {
  if (FinalMessages().count(text) != 0) return true;
  std::string prefix = Text(faxcmd::MSG_UNKNOWN_RESULT);
  return text.size() == prefix.size() + 4 && text.rfind(prefix, 0) == 0 && IsHex(text[prefix.size()]) &&
         IsHex(text[prefix.size() + 1]) && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace qxfax::test
