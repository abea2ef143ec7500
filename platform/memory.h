// Physical memory by segment and offset: the only way the programs reach the
// board's shared window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::platform {

// A real-mode address: segment * 16 + offset. Segment 0xFFFF with a large
// offset reaches past 1 MiB; implementations treat that as an empty bus.
constexpr uint32_t PhysicalAddress(uint16_t segment, uint16_t offset) {
  return uint32_t{segment} * 16u + offset;
}

// Every access is a fresh access: nothing is cached across calls, because the
// board's processor writes the same bytes at any moment. Byte writes are
// release stores and byte reads acquire loads, so a code written into COMMAND
// publishes everything written before it, and whatever the board wrote before
// its answer is visible once the answer has been read.
class PhysicalMemory {
 public:
  virtual ~PhysicalMemory() = default;

  // Returns the byte at segment:offset; 0xFF where nothing answers.
  virtual uint8_t ReadByte(uint16_t segment, uint16_t offset) = 0;
  virtual void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) = 0;

  // One 16-bit little-endian access (BLOCK_LENGTH is never seen half written).
  virtual uint16_t ReadWord(uint16_t segment, uint16_t offset) = 0;
  virtual void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) = 0;

  // Far copies between the program's memory and board memory.
  virtual void CopyIn(uint16_t segment, uint16_t offset,
                      std::span<const uint8_t> from) = 0;
  virtual void CopyOut(uint16_t segment, uint16_t offset,
                       std::span<uint8_t> into) = 0;

  // Returns the stretch of board memory itself, so that a file read or write
  // can go straight to or from the window without a copy of our own; empty
  // when that stretch is not backed by memory. The stretch is for
  // Files::Read and Files::Write alone: on DOS it is a far address, which the
  // DOS file services follow and C++ code cannot.
  virtual std::span<uint8_t> Direct(uint16_t segment, uint16_t offset,
                                    std::size_t length) = 0;
};

}  // namespace qxfax::platform
