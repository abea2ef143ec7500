/*
 * Builds the output expected of a faxcmd run and takes real output apart again. Trace forms one
 * line from the three constants, and the run builders string such lines together. TakeTraceLines
 * cuts at the same constants, so both sides change together. It has to run before IsFinalMessage,
 * which accepts nothing in front of the message.
 */
#include "tests/support/faxcmd_output.h"

#include <set>
#include <string_view>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/results.h"
#include "faxcmd/messages.h"

namespace qxfax::test {

namespace {

// What stands around the two names of a trace line. Constants, not
// strings, since tests build their tables of expected runs before main.
constexpr std::string_view TRACE_SENT = "Command sent: ";
constexpr std::string_view TRACE_RESPONSE = "\t\tResponse: ";
constexpr std::string_view TRACE_END = "\r\n";

// Returns how many full data buffers a stretch of length bytes fills: each
// is one block the board answers with LOAD_DATA.
std::size_t FullBlocks(std::size_t length) { return length / board::DATA_BUFFER_LENGTH; }

// The program's strings end at a '$', which is not part of the output. Without one, find gives
// npos and the whole string is kept.
std::string Text(const char* dollar_text) {
  std::string text(dollar_text);
  return text.substr(0, text.find('$'));
}

const std::set<std::string>& FinalMessages() {
  static const std::set<std::string> messages = [] {
    std::set<std::string> all;
    // The TABLE_END row is passed over, so its text never counts as a message.
    for (const board::CodeText& row : board::ResultMessages) {
      if (row.code != board::TABLE_END) all.insert(Text(row.text));
    }
    for (const char* own :
         {faxcmd::MSG_NO_BOARD, faxcmd::MSG_NO_CONFIG, faxcmd::MSG_CONFIG_READ,
          faxcmd::MSG_INIT_FAILED, faxcmd::MSG_RECEIVE_OK, faxcmd::MSG_RECEIVE_CANCELLED,
          faxcmd::MSG_USAGE, faxcmd::MSG_WRITE_FAILED, faxcmd::MSG_CREATE_FAILED,
          faxcmd::MSG_RECEIVE_FAILED}) {
      all.insert(Text(own));
    }
    return all;
  }();
  return messages;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string Trace(const std::string& sent, const std::string& response) {
  std::string line(TRACE_SENT);
  line.append(sent).append(TRACE_RESPONSE).append(response).append(TRACE_END);
  return line;
}

std::string ResetTrace() { return Trace("init", "good init") + Trace("idle", "idle"); }

std::string SendTrace(std::size_t length) {
  std::string trace = ResetTrace() + Trace("xmit init", "board ack") + Trace("pc ack", "load data");
  // Only full buffers add a line: a file of two and a half buffers gives two, and one shorter than
  // a buffer gives none beyond the first "load data" above.
  for (std::size_t i = 0; i < FullBlocks(length); ++i) trace += Trace("pc ack", "load data");
  return trace + Trace("eot", "board ack") + "Transmit Ok\r\n";
}

std::string ReceiveTrace(const std::vector<std::size_t>& lengths) {
  std::string trace = ResetTrace();
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Each stretch gives one line for every full buffer, then "eop", or "eot" if it is the last.
    // Stretches of two and a half buffers and of half a buffer give "load data" twice, "eop", then
    // "eot". An empty list leaves just the reset and the closing exchange.
    for (std::size_t b = 0; b < FullBlocks(lengths[i]); ++b) trace += Trace("pc ack", "load data");
    trace += Trace("pc ack", i + 1 < lengths.size() ? "eop" : "eot");
  }
  return trace + Trace("pc ack", "board ack") + Trace("idle", "idle") + "Receive Ok\r\n";
}

int TakeTraceLines(std::string& output) {
  std::set<std::string> names;
  for (const board::CodeText& row : board::StatusNames) names.insert(Text(row.text));
  int lines = 0;
  // The line in hand is always at the front of output, since each pass erases the one it has
  // checked. On -1 the good lines before the bad one are already gone and the bad one is left at
  // the front.
  while (output.rfind(TRACE_SENT, 0) == 0) {
    std::size_t middle = output.find(TRACE_RESPONSE);
    std::size_t end = output.find(TRACE_END);
    // A line end ahead of the separator means that the separator belongs to a later line.
    if (middle == std::string::npos || end == std::string::npos || end < middle) return -1;
    std::string posted = output.substr(TRACE_SENT.size(), middle - TRACE_SENT.size());
    std::string answer = output.substr(middle + TRACE_RESPONSE.size(),
                                       end - middle - TRACE_RESPONSE.size());
    if (names.count(posted) == 0 || names.count(answer) == 0) return -1;
    output.erase(0, end + TRACE_END.size());
    ++lines;
  }
  return lines;
}

bool IsFinalMessage(const std::string& text) {
  if (FinalMessages().count(text) != 0) return true;
  std::string prefix = Text(faxcmd::MSG_UNKNOWN_RESULT);
  // The four characters after the prefix are two upper-case hex digits and "\r\n". The size is
  // tested first, which keeps the indexing below within the text.
  return text.size() == prefix.size() + 4 && text.rfind(prefix, 0) == 0 &&
         IsHex(text[prefix.size()]) && IsHex(text[prefix.size() + 1]) &&
         text.compare(text.size() - 2, 2, "\r\n") == 0;
}

}  // namespace qxfax::test
