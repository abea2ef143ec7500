// faxcmd's own console texts beside the code and result tables. Each is a
// DOS print-string text: the "$" ends it and is not printed.
#pragma once

namespace qxfax::faxcmd {

constexpr const char MSG_NO_BOARD[] = "Fax board could not be located\r\n$";
constexpr const char MSG_NO_CONFIG[] = "Can not open Config file.\r\n$";
constexpr const char MSG_CONFIG_READ[] = "Read error\r\n$";
constexpr const char MSG_INIT_FAILED[] = "Fax Board returned error on init\r\n$";
constexpr const char MSG_RECEIVE_OK[] = "Receive Ok\r\n$";
constexpr const char MSG_RECEIVE_CANCELLED[] = "Receive Cancelled\r\n$";

// For a command line that names nothing we can do. The board has been
// reset by then, as on every run.
constexpr const char MSG_USAGE[] =
    "Usage: faxcmd <telephone number> <file to send>\r\n"
    "   or: faxcmd r    (receive into \\fax\\receive.1, .2, ...)\r\n$";

// Outcomes that the board's result table has no message for (outcomes.h
// lists them).
constexpr const char MSG_WRITE_FAILED[] = "File Write Error\r\n$";
constexpr const char MSG_CREATE_FAILED[] = "Can not create file\r\n$";
// A reception the board broke off with a RESULT that names no failure (or
// names a success): the files already written stay.
constexpr const char MSG_RECEIVE_FAILED[] = "Receive Failed\r\n$";
// Followed by the code in hexadecimal and "\r\n".
constexpr const char MSG_UNKNOWN_RESULT[] = "Unknown result 0x$";

}  // namespace qxfax::faxcmd
