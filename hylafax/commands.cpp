/*
 * Turns a command and its argument into one line for the control connection, judges reply codes,
 * and reads the address out of a passive reply. Words and accepted codes both come from the table
 * in commands.h, while Quoted prepares text that has to stand in quotes inside an argument.
 * Nothing here keeps state or touches a socket; input that cannot be used comes back as nullopt
 * with error filled.
 */
#include "hylafax/commands.h"

#include <charconv>

namespace qxfax::hylafax {

const CommandRow& RowOf(Command command) {
  for (const CommandRow& row : COMMANDS) {
    if (row.command == command) return row;
  }
  return COMMANDS[0];  // every enumerator has its row; the table test holds it
}

bool Succeeded(Command command, int code) {
  for (int ok : RowOf(command).ok) {
    // 0 only pads the row, so it must not count as a match: Succeeded(Command::PASS, 0) is false.
    if (ok != 0 && ok == code) return true;
  }
  return false;
}

namespace {

// The cast keeps bytes from 0x80 up out of the test; as a signed char they would be negative and
// count as control.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

std::optional<std::string> CommandLine(Command command, std::string_view argument,
                                       std::string& error) {
  const CommandRow& row = RowOf(command);
  for (char c : argument) {
    if (IsControl(c)) {
      // Names the word alone, since PASS's argument is a password.
      error = std::string(row.word) + "'s argument holds a control byte";
      return std::nullopt;
    }
  }
  std::string line(row.word);
  if (!argument.empty()) {
    line += ' ';
    line += argument;
  }
  line += "\r\n";
  return line;
}

std::optional<std::string> Quoted(std::string_view argument, std::string& error) {
  for (char c : argument) {
    if (c == '"' || c == '\\' || IsControl(c)) {
      error = "\"" + std::string(argument) + "\" holds a quote, a backslash or a control byte";
      return std::nullopt;
    }
  }
  return "\"" + std::string(argument) + "\"";
}

std::optional<DataPort> ParsePassive(std::string_view text, std::string& error) {
  size_t open = text.find('(');
  size_t close = text.find(')', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    error = "no (h1,h2,h3,h4,p1,p2) in the passive reply";
    return std::nullopt;
  }
  std::string_view numbers = text.substr(open + 1, close - open - 1);
  int parts[6];
  for (int i = 0; i < 6; ++i) {
    const char* begin = numbers.data();
    const char* end = numbers.data() + numbers.size();
    auto [next, failed] = std::from_chars(begin, end, parts[i]);
    // On failure from_chars leaves parts[i] unset, so failed is tested before the value is read.
    if (failed != std::errc() || parts[i] < 0 || parts[i] > 255 || next == begin) {
      error = "a passive reply's number is not 0 to 255";
      return std::nullopt;
    }
    numbers.remove_prefix(static_cast<size_t>(next - begin));
    if (i < 5) {
      if (numbers.empty() || numbers[0] != ',') {
        error = "a passive reply without six numbers";
        return std::nullopt;
      }
      numbers.remove_prefix(1);
    }
  }
  if (!numbers.empty()) {
    error = "a passive reply with more than six numbers";
    return std::nullopt;
  }
  DataPort port;
  port.address = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                 std::to_string(parts[2]) + "." + std::to_string(parts[3]);
  // High byte first: 17,207 gives 17 * 256 + 207 = 4559. Parts of at most 255 keep the sum within
  // 65535.
  port.port = static_cast<uint16_t>(parts[4] * 256 + parts[5]);
  if (port.port == 0) {
    error = "a passive reply naming port 0";
    return std::nullopt;
  }
  return port;
}

}  // namespace qxfax::hylafax
