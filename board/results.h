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
constexpr uint8_t RESULT_NO_MEMORY = 0x04;  // the board has nowhere to keep a document
constexpr uint8_t RESULT_CLIPPED = 0x07;
constexpr uint8_t RESULT_BAD_DIS = 0x80;
constexpr uint8_t RESULT_BAD_TRAINING = 0x81;
constexpr uint8_t RESULT_PHASE_B = 0x82;
constexpr uint8_t RESULT_BAD_MPS = 0x83;
constexpr uint8_t RESULT_BAD_MCF = 0x84;
constexpr uint8_t RESULT_BAD_DCS = 0x85;
constexpr uint8_t RESULT_PHASE_D = 0x86;
constexpr uint8_t RESULT_NO_PC_ACK = 0x87;
constexpr uint8_t RESULT_NO_DATA = 0x88;
constexpr uint8_t RESULT_PAGE_ERROR = 0x89;
constexpr uint8_t RESULT_RECEIVE_OK = 0x8A;

// Whether a RESULT byte tells of a good end. A failed exchange may find one
// still standing from an earlier call, and must never report it as its own.
constexpr bool IsGoodResult(uint8_t result) {
  return result == RESULT_TRANSMIT_OK || result == RESULT_RECEIVE_OK;
}

// faxcmd's send routine's own outcomes; the board never writes them.
constexpr uint16_t SEND_CANT_OPEN = 0xFC;
constexpr uint16_t SEND_DIAL_ERROR = 0xFD;
constexpr uint16_t SEND_LOAD_ERROR = 0xFE;
constexpr uint16_t SEND_READ_ERROR = 0xFF;

// faxcmd's final messages by outcome; one table serves both directions.
inline constexpr CodeText ResultMessages[] = {
    {RESULT_TRANSMIT_OK, "Transmit Ok\r\n$"},
    {RESULT_NO_DIAL_TONE, "No Dial Tone\r\n$"},
    {RESULT_NO_CARRIER, "No Carrier\r\n$"},
    {RESULT_BUSY, "Busy\r\n$"},
    {RESULT_CLIPPED, "Clipped\r\n$"},
    {RESULT_BAD_DIS, "Bad DIS REC\r\n$"},
    {RESULT_BAD_TRAINING, "Bad Training\r\n$"},
    {RESULT_PHASE_B, "Phase B Error\r\n$"},
    {RESULT_BAD_MPS, "Bad MPS Response\r\n$"},
    {RESULT_BAD_MCF, "Bad MCF Response\r\n$"},
    {RESULT_BAD_DCS, "Bad DSC Response\r\n$"},
    {RESULT_PHASE_D, "Phase D error\r\n$"},
    {RESULT_NO_PC_ACK, "No PC Acknowledge\r\n$"},
    {RESULT_NO_DATA, "No Data Recieved\r\n$"},
    {RESULT_PAGE_ERROR, "Page Error\r\n$"},
    {RESULT_RECEIVE_OK, "Recieve Ok\r\n$"},
    {SEND_CANT_OPEN, "Can not open file\r\n$"},
    {SEND_DIAL_ERROR, "Dialing Error\r\n$"},
    {SEND_LOAD_ERROR, "Load Error\r\n$"},
    {SEND_READ_ERROR, "File Read Error\r\n$"},
    {TABLE_END, nullptr},
};

// demokit's ten-character labels, in the order of the board's result codes:
// 0x00 to 0x09, then 0x80 to 0x8A. Nothing shows them; they are kept as the
// tail of demokit's text table.
// They serve a toolkit program that shows a call's RESULT in a ten-column field.
inline constexpr const char* ResultLabels[] = {
    "Success   ", "NoDialTone", "No Carrier", "Line Busy ", "No Memory ",
    "File Error", "Oper Abort", "Clipped   ", "Scan Error", "",
    "No DIS REC", "Train Err ", "PhaseB Err", "No MPS    ", "No MCF    ",
    "No DCS REC", "PhaseD Err", "No PC Ack ", "NoDataRecv", "Page Error",
    "Success   ",
};

}  // namespace qxfax::board
