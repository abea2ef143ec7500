// Physical memory on DOS: the board's window is reached by segment and
// offset, as the processor addresses it in real mode.
#pragma once

#include "platform/memory.h"

namespace qxfax::dos {

class DosMemory final : public platform::PhysicalMemory {
 public:
  uint8_t ReadByte(uint16_t segment, uint16_t offset) override;
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override;
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) override;
  void CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) override;
  // Returns a far pointer (segment in the high word) for the DOS file
  // services, which read into and write from board memory themselves.
  std::span<uint8_t> Direct(uint16_t segment, uint16_t offset, std::size_t length) override;
};

}  // namespace qxfax::dos
