// The DOS command tail: what follows the program name, as one raw text.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qxfax::faxcmd {

// DOS hands a program at most this many bytes, its closing carriage return
// included.
constexpr std::size_t COMMAND_TAIL_MAX = 127;
constexpr std::size_t PHONE_NUMBER_MAX = 40;    // characters, behind them a NUL
constexpr std::size_t SEND_FILE_NAME_MAX = 79;  // characters, behind them a NUL

enum class Request : uint8_t {
  SEND,     // PhoneNumber and SendFileName hold the number and the file
  RECEIVE,  // the first argument begins with R or r
  USAGE,    // nothing we can act on: too long, no blank behind the number, nothing at all
};

struct CommandLine {
  Request request = Request::USAGE;
  std::array<char, PHONE_NUMBER_MAX + 1> PhoneNumber{};
  std::array<char, SEND_FILE_NAME_MAX + 1> SendFileName{};
};

// Reads the tail from its second character on (the first is the blank DOS
// leaves behind the program name). A first character R or r asks for a
// reception; otherwise the number runs to the first blank and the file name
// from there to the carriage return, nothing skipped, so a second blank
// starts the file name and a carriage return straight behind the first one
// leaves it empty. Never reads or writes past either buffer.
CommandLine ParseCommandTail(std::span<const char> tail);

}  // namespace qxfax::faxcmd
