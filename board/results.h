// The result codes the board leaves in RESULT, with faxcmd's messages and
// demokit's labels, and faxcmd's own outcome codes in the same space.
#pragma once

#include <cstdint>

#include "board/codes.h"

namespace qxfax::board {

constexpr uint8_t RESULT_TRANSMIT_OK = 0x00;
constexpr uint8_t RESULT_NO_DIAL_TONE = 0x01;
constexpr uint8_t RESULT_NO_CARRIER = 0x02;
constexpr uint8_t RESULT_BUSY = 0x03;
constexpr uint8_t RESULT_CLIPPED = 0x07;
constexpr uint8_t RESULT_BAD_DIS = 0x80;
constexpr uint8_t RESULT_PHASE_B = 0x82;
constexpr uint8_t RESULT_PHASE_D = 0x86;
constexpr uint8_t RESULT_NO_PC_ACK = 0x87;
constexpr uint8_t RESULT_NO_DATA = 0x88;
constexpr uint8_t RESULT_PAGE_ERROR = 0x89;
constexpr uint8_t RESULT_RECEIVE_OK = 0x8A;

// faxcmd's send routine's own outcomes; the board never writes them.
constexpr uint16_t SEND_CANT_OPEN = 0xFC;
constexpr uint16_t SEND_DIAL_ERROR = 0xFD;
constexpr uint16_t SEND_LOAD_ERROR = 0xFE;
constexpr uint16_t SEND_READ_ERROR = 0xFF;

// faxcmd's final messages by outcome; one table serves both directions.
inline constexpr CodeText ResultMessages[] = {
    {0x00, "Transmit Ok\r\n$"},
    {0x01, "No Dial Tone\r\n$"},
    {0x02, "No Carrier\r\n$"},
    {0x03, "Busy\r\n$"},
    {0x07, "Clipped\r\n$"},
    {0x80, "Bad DIS REC\r\n$"},
    {0x81, "Bad Training\r\n$"},
    {0x82, "Phase B Error\r\n$"},
    {0x83, "Bad MPS Response\r\n$"},
    {0x84, "Bad MCF Response\r\n$"},
    {0x85, "Bad DSC Response\r\n$"},
    {0x86, "Phase D error\r\n$"},
    {0x87, "No PC Acknowledge\r\n$"},
    {0x88, "No Data Recieved\r\n$"},
    {0x89, "Page Error\r\n$"},
    {0x8A, "Recieve Ok\r\n$"},
    {SEND_CANT_OPEN, "Can not open file\r\n$"},
    {SEND_DIAL_ERROR, "Dialing Error\r\n$"},
    {SEND_LOAD_ERROR, "Load Error\r\n$"},
    {SEND_READ_ERROR, "File Read Error\r\n$"},
    {TABLE_END, nullptr},
};

// demokit's ten-character labels, in the order of the board's result codes:
// 0x00 to 0x09, then 0x80 to 0x8A. Nothing shows them; they are kept as the
// tail of demokit's text table.
inline constexpr const char* ResultLabels[] = {
    "Success   ", "NoDialTone", "No Carrier", "Line Busy ", "No Memory ",
    "File Error", "Oper Abort", "Clipped   ", "Scan Error", "",
    "No DIS REC", "Train Err ", "PhaseB Err", "No MPS    ", "No MCF    ",
    "No DCS REC", "PhaseD Err", "No PC Ack ", "NoDataRecv", "Page Error",
    "Success   ",
};

}  // namespace qxfax::board
