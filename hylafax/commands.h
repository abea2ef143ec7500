// The client protocol's commands this client sends, each with the reply
// codes that mean it went. One table, so every exchange is checked alike.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qxfax::hylafax {

enum class Command {
  USER,    // the user name; 230 logged in, or 331 a password wanted
  PASS,    // the password
  TYPE,    // TYPE I: documents go byte for byte
  MODE,    // MODE S: a data connection carries one file, ended by its close
  STRU,    // STRU F: a file, no records
  PASV,    // the server opens a data port and names it
  STOT,    // store a temporary file under a name the server picks
  RETR,    // retrieve a file
  LIST,    // a folder's entries in the format RCVFMT set (for recvq)
  RCVFMT,  // the format of recvq's listing
  JNEW,    // a new job, made the current one
  JOB,     // make a job the current one
  JPARM,   // set or ask a parameter of the current job
  JSUBM,   // hand the current job to the scheduler
  JKILL,   // kill a job: it is not dialled again, and its state becomes FAILED
  NOOP,
  QUIT,
};

struct CommandRow {
  Command command;
  std::string_view word;
  std::array<int, 2> ok;  // the codes that say it went; 0 pads
  bool data;              // a data connection carries its file: 150 first, then 226
};

inline constexpr CommandRow COMMANDS[] = {
    {Command::USER, "USER", {230, 331}, false},
    {Command::PASS, "PASS", {230, 0}, false},
    {Command::TYPE, "TYPE", {200, 0}, false},
    {Command::MODE, "MODE", {200, 0}, false},
    {Command::STRU, "STRU", {200, 0}, false},
    {Command::PASV, "PASV", {227, 0}, false},
    {Command::STOT, "STOT", {226, 0}, true},
    {Command::RETR, "RETR", {226, 0}, true},
    {Command::LIST, "LIST", {226, 0}, true},
    {Command::RCVFMT, "RCVFMT", {200, 0}, false},
    {Command::JNEW, "JNEW", {200, 0}, false},
    {Command::JOB, "JOB", {200, 0}, false},
    // 213 for a value set or asked; some servers answer a set with 200.
    {Command::JPARM, "JPARM", {213, 200}, false},
    {Command::JSUBM, "JSUBM", {200, 0}, false},
    {Command::JKILL, "JKILL", {200, 0}, false},
    {Command::NOOP, "NOOP", {200, 0}, false},
    {Command::QUIT, "QUIT", {221, 0}, false},
};

// Returns the row of command.
const CommandRow& RowOf(Command command);

// Returns whether code says command went.
bool Succeeded(Command command, int code);

// Returns the command line for command and argument, CR LF ended, or
// nothing with error when the argument could change the command: a CR, an
// LF or any other control byte would end it and start another.
std::optional<std::string> CommandLine(Command command, std::string_view argument,
                                       std::string& error);

// Returns argument as one of hfaxd's quoted strings, or nothing with error
// when it holds a quote or a control byte, which the quoting cannot carry.
std::optional<std::string> Quoted(std::string_view argument, std::string& error);

struct DataPort {
  std::string address;  // dotted
  uint16_t port = 0;
};

// Returns the address and port in a 227 reply's "(h1,h2,h3,h4,p1,p2)", or
// nothing with error.
std::optional<DataPort> ParsePassive(std::string_view text, std::string& error);

}  // namespace qxfax::hylafax
