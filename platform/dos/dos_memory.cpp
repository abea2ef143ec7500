#include "platform/dos/dos_memory.h"

#include "platform/dos/far.h"

namespace qxfax::dos {

namespace {

// A copy never runs past the end of the segment: offset + length wraps at
// 64 KiB in real mode and would land at the segment's start.
uint16_t Room(uint16_t offset, std::size_t length) {
  std::size_t room = 0x10000u - offset;
  return static_cast<uint16_t>(length < room ? length : room);
}

}  // namespace

uint8_t DosMemory::ReadByte(uint16_t segment, uint16_t offset) {
  return PeekByte(segment, offset);
}

void DosMemory::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  PokeByte(segment, offset, value);
}

uint16_t DosMemory::ReadWord(uint16_t segment, uint16_t offset) {
  return PeekWord(segment, offset);
}

void DosMemory::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeWord(segment, offset, value);
}

void DosMemory::CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) {
  CopyToFar(segment, offset, from.data(), Room(offset, from.size()));
}

void DosMemory::CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) {
  CopyFromFar(segment, offset, into.data(), Room(offset, into.size()));
}

std::span<uint8_t> DosMemory::Direct(uint16_t segment, uint16_t offset, std::size_t length) {
  // Segment 0 cannot be told from a near pointer; the board is never there.
  if (segment == 0) return {};
  return {FarPointer(segment, offset), Room(offset, length)};
}

}  // namespace qxfax::dos
