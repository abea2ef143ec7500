// The program's texts for the screen: the text table (the log texts the
// exchanges share, the header line, the menu entries, and the result labels
// behind them) and every other line the log pane shows.
#pragma once

#include <array>
#include <cstddef>

#include "board/mailbox.h"
#include "board/results.h"
#include "demokit/layout.h"

namespace qxfax::demokit {

// Rows of the table.
constexpr std::size_t TEXT_BOARD_ACK = 0;
constexpr std::size_t TEXT_LOAD_DATA = 1;
constexpr std::size_t TEXT_SET_IDLE = 2;
constexpr std::size_t TEXT_HEADER_LINE = 3;
constexpr std::size_t TEXT_MENU_FIRST = 4;
constexpr std::size_t TEXT_LABEL_FIRST = TEXT_MENU_FIRST + MENU_ENTRIES;  // 21 result labels
constexpr std::size_t LABEL_COUNT = sizeof board::ResultLabels / sizeof board::ResultLabels[0];
constexpr std::size_t TEXT_COUNT = TEXT_LABEL_FIRST + LABEL_COUNT;

// The header line goes to the board as 61 bytes: 60 characters and its zero.
constexpr std::size_t HEADER_LINE_BYTES = board::TEXT_AREA_LENGTH;

constexpr std::array<const char*, TEXT_COUNT> MakeTextTable() {
  std::array<const char*, TEXT_COUNT> table{
      "Recieved BOARD_ACK",
      "Received LOAD_DATA from board",
      "Set board to IDLE",
      "This is the header line for the QX Fax 'C' Toolkit          ",
      " Download High Res Font ",
      " Transmit a Fax         ",
      " Receive a Fax          ",
  };
  for (std::size_t i = 0; i < LABEL_COUNT; ++i) table[TEXT_LABEL_FIRST + i] = board::ResultLabels[i];
  return table;
}
inline constexpr std::array<const char*, TEXT_COUNT> TextTable = MakeTextTable();

// The log texts that only one exchange writes. Status lines name the
// exchange on the pane's first row; full lines stand alone; actions say
// what the program did, beside the board's report. Their misspellings are
// the toolkit's own.
inline constexpr char LOG_STATUS_LOAD_FONT[] = "Issuing LOAD_FONT command";
inline constexpr char LOG_STATUS_TRANSMIT[] = "Setting up for transmit...";
inline constexpr char LOG_STATUS_RECEIVE[] = "Waiting for RECV_INIT...";
// Shown when an entry is chosen but there is no board to drive.
inline constexpr char LOG_STATUS_NO_BOARD[] = "No fax board found: nothing to do";
inline constexpr char LOG_LINE_XMIT_INIT[] = "Issuing XMIT_INIT command";
inline constexpr char LOG_LINE_RECV_INIT[] = "Recieved RECV_INIT...  Create file & issue PC_ACK";
inline constexpr char LOG_ACTION_EOT[] = "Read in data & set EOT";
inline constexpr char LOG_ACTION_PC_ACK[] = "Read in data & set PC_ACK";
inline constexpr char LOG_ACTION_HEADER[] = "Load header and PC_ACK";
inline constexpr char LOG_ACTION_GET_DATA[] = "Get data & set PC_ACK";
// A reception that cannot store what it gets says so on a line of its own:
// the failure, the file's name, and the end.
inline constexpr char LOG_FAIL_CREATE[] = "Could not create ";
inline constexpr char LOG_FAIL_WRITE[] = "Could not write ";
inline constexpr char LOG_FAIL_END[] = ": reception ended";

}  // namespace qxfax::demokit
