// The board's 2048-byte shared window, and the program's access to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace qxfax::board {

// Offsets in the window. Multi-byte numbers are little-endian.
constexpr uint16_t SIGNATURE = 0;        // 5 bytes "VESTO", written by the board
constexpr uint16_t SIGNATURE_LENGTH = 5;
constexpr uint16_t COMMAND = 5;          // the program posts a code, the board answers over it
constexpr uint16_t RECEIVE_SETTING = 6;  // faxcmd before INIT; 1 before waiting for a call
constexpr uint16_t SETTING_7 = 7;        // 0 before XMIT_INIT
constexpr uint16_t SETTING_8 = 8;        // 0 before XMIT_INIT
constexpr uint16_t AFTER_FONT = 9;       // demokit: 1 when sending right after a font download
constexpr uint16_t SETTING_10 = 10;      // record byte 98
constexpr uint16_t TEXT_AREA = 11;       // 61 bytes: number, header line, station identifiers
constexpr uint16_t TEXT_AREA_LENGTH = 61;
constexpr uint16_t SETTING_12 = 12;      // faxcmd: record byte 113, before INIT; texts cover it
constexpr uint16_t STATION_ID_LENGTH = 20;  // identifiers fill bytes 11 to 30
constexpr uint16_t SETTING_72 = 72;      // 16-bit word, demokit writes 0 before XMIT_INIT
constexpr uint16_t SETTING_74 = 74;      // record byte 117
constexpr uint16_t RESULT = 75;          // the board's result code of the exchange
constexpr uint16_t BLOCK_LENGTH = 78;    // 16-bit word: valid bytes in DATA_BUFFER
constexpr uint16_t SETTING_80 = 80;      // SETTING_80_VALUE before XMIT_INIT
constexpr uint16_t SETTING_81 = 81;      // demokit writes 0x30 at the end of every run
constexpr uint16_t SETTING_83 = 83;      // record byte 99
constexpr uint16_t DATA_BUFFER = 88;     // one data block
constexpr uint16_t DATA_BUFFER_LENGTH = 1960;
constexpr uint16_t MAILBOX_LENGTH = 2048;

// What both programs write to mailbox byte 80 before a transmission.
constexpr uint8_t SETTING_80_VALUE = 3;

static_assert(DATA_BUFFER + DATA_BUFFER_LENGTH == MAILBOX_LENGTH);
static_assert(TEXT_AREA + TEXT_AREA_LENGTH == 72);

constexpr uint8_t SIGNATURE_TEXT[SIGNATURE_LENGTH] = {'V', 'E', 'S', 'T', 'O'};

// The window at one board segment. Every access stays inside offsets 0 to
// 2047: a stretch that would run past the end is cut at byte 2047, so no
// caller can reach memory behind the window.
class Mailbox {
 public:
  Mailbox(platform::PhysicalMemory& memory, uint16_t segment)
      : memory_(memory), segment_(segment) {}

  uint16_t Segment() const { return segment_; }

  uint8_t Read(uint16_t offset) { return memory_.ReadByte(segment_, Inside(offset)); }
  void Write(uint16_t offset, uint8_t value) {
    memory_.WriteByte(segment_, Inside(offset), value);
  }
  uint16_t ReadWord(uint16_t offset) { return memory_.ReadWord(segment_, Inside(offset, 2)); }
  void WriteWord(uint16_t offset, uint16_t value) {
    memory_.WriteWord(segment_, Inside(offset, 2), value);
  }

  // Copies bytes into the window from offset on; returns how many fitted.
  std::size_t CopyIn(uint16_t offset, std::span<const uint8_t> from) {
    std::size_t n = Fit(offset, from.size());
    memory_.CopyIn(segment_, offset, from.first(n));
    return n;
  }
  // Copies bytes out of the window from offset on; returns how many fitted.
  std::size_t CopyOut(uint16_t offset, std::span<uint8_t> into) {
    std::size_t n = Fit(offset, into.size());
    memory_.CopyOut(segment_, offset, into.first(n));
    return n;
  }
  // Returns the window's own bytes from offset on, cut at byte 2047.
  std::span<uint8_t> Direct(uint16_t offset, std::size_t length) {
    return memory_.Direct(segment_, offset, Fit(offset, length));
  }

  uint8_t ReadCommand() { return Read(COMMAND); }
  // Posting a code is one byte write, after everything that belongs to it.
  void PostCommand(uint8_t code) { Write(COMMAND, code); }

 private:
  static uint16_t Inside(uint16_t offset, uint16_t width = 1) {
    return offset <= MAILBOX_LENGTH - width ? offset : MAILBOX_LENGTH - width;
  }
  static std::size_t Fit(uint16_t offset, std::size_t length) {
    if (offset >= MAILBOX_LENGTH) return 0;
    std::size_t room = MAILBOX_LENGTH - offset;
    return length < room ? length : room;
  }

  platform::PhysicalMemory& memory_;
  uint16_t segment_;
};

}  // namespace qxfax::board
