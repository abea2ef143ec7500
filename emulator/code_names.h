// The names the board's report gives the codes in COMMAND: every code of the
// code table, also those faxcmd prints as UNDEFINED.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/codes.h"

namespace qxfax::emulator {

inline constexpr board::CodeText ReportNames[] = {
    {board::IDLE, "IDLE"},           {board::XMIT_INIT, "XMIT_INIT"},
    {board::BOARD_ACK, "BOARD_ACK"}, {board::LOAD_DATA, "LOAD_DATA"},
    {board::LOAD_FONT, "LOAD_FONT"}, {board::PC_ACK, "PC_ACK"},
    {board::ERROR, "ERROR"},         {board::EOP, "EOP"},
    {board::EOT, "EOT"},             {board::RECV_INIT, "RECV_INIT"},
    {board::ERROR_CLEAR, "ERROR_CLEAR"}, {board::GOOD_INIT, "GOOD_INIT"},
    {board::BAD_RAM, "BAD_RAM"},     {board::BAD_ROM, "BAD_ROM"},
    {board::BOARD_FAULT, "BOARD_FAULT"}, {board::UNLOAD, "UNLOAD"},
    {board::INIT, "INIT"},           {board::TABLE_END, nullptr},
};

// Returns the byte as the report writes numbers: "0x05".
std::string HexByte(uint8_t value);

// Returns the code's name, or HexByte(code) when it has none.
std::string ReportName(uint8_t code);

// Returns the code named by text (a name above, in either case, or a number
// such as 5, 0x05), or nothing when text names no code.
std::optional<uint8_t> CodeFromText(const std::string& text);

}  // namespace qxfax::emulator
