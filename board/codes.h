// The command and status codes that pass through COMMAND. The program's
// commands and the board's answers share one 8-bit code space.
#pragma once

#include <cstdint>

namespace qxfax::board {

constexpr uint8_t IDLE = 0x00;         // ends the reset and an exchange; never answered
constexpr uint8_t XMIT_INIT = 0x01;    // dial the number in TEXT_AREA
constexpr uint8_t BOARD_ACK = 0x02;    // dialled; last block taken; reception closed
constexpr uint8_t LOAD_DATA = 0x03;    // sending: place a block; receiving: a block is there
constexpr uint8_t LOAD_FONT = 0x04;    // demokit: a font file follows in blocks
constexpr uint8_t PC_ACK = 0x05;       // the program has done what the board asked
constexpr uint8_t ERROR = 0x06;        // the exchange has failed
constexpr uint8_t EOP = 0x08;          // reception: this stretch is complete, another follows
constexpr uint8_t EOT = 0x0F;          // last block (program) / last stretch done (board)
constexpr uint8_t RECV_INIT = 0x10;    // a reception begins
constexpr uint8_t ERROR_CLEAR = 0x31;  // demokit's reply to ERROR, and before INIT
constexpr uint8_t GOOD_INIT = 0xF0;    // INIT answers
constexpr uint8_t BAD_RAM = 0xF1;
constexpr uint8_t BAD_ROM = 0xF2;
constexpr uint8_t BOARD_FAULT = 0xF3;
constexpr uint8_t UNLOAD = 0xF7;       // has a trace name; nobody writes it
constexpr uint8_t INIT = 0xFF;         // reset and initialise the board

// The end marker of the (code, text) tables; looked-up codes are 0-255 and
// never equal it.
constexpr uint16_t TABLE_END = 0xFFFF;

// One row of a (code, text) table. Texts are DOS print-string texts, ended by
// "$", which is not printed.
struct CodeText {
  uint16_t code;
  const char* text;
};

// faxcmd's trace names, ended by the marker whose "UNDEFINED" stands for
// every code without a row.
inline constexpr CodeText StatusNames[] = {
    {IDLE, "idle$"},           {XMIT_INIT, "xmit init$"}, {BOARD_ACK, "board ack$"},
    {LOAD_DATA, "load data$"}, {PC_ACK, "pc ack$"},       {ERROR, "error$"},
    {EOP, "eop$"},             {EOT, "eot$"},             {RECV_INIT, "recv init$"},
    {GOOD_INIT, "good init$"}, {BAD_RAM, "bad ram$"},     {BAD_ROM, "bad rom$"},
    {UNLOAD, "unload$"},       {INIT, "init$"},           {TABLE_END, "UNDEFINED$"},
};

// Returns the text of the first row whose code is code, or the end marker's.
inline const char* CodeName(uint16_t code, const CodeText* table) {
  while (table->code != code && table->code != TABLE_END) ++table;
  return table->text;
}

}  // namespace qxfax::board
