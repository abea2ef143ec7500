// The program's text table: the texts the exchanges share, the header line,
// the menu entries, and the result labels behind them.
#pragma once

#include <array>
#include <cstddef>

#include "board/mailbox.h"
#include "board/results.h"

namespace qxfax::demokit {

// Rows of the table.
constexpr std::size_t TEXT_BOARD_ACK = 0;
constexpr std::size_t TEXT_LOAD_DATA = 1;
constexpr std::size_t TEXT_SET_IDLE = 2;
constexpr std::size_t TEXT_HEADER_LINE = 3;
constexpr std::size_t TEXT_MENU_FIRST = 4;  // three entries
constexpr std::size_t TEXT_LABEL_FIRST = 7;  // 21 result labels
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

}  // namespace qxfax::demokit
