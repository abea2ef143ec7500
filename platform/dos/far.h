// Memory outside the program's own 64 KiB segment, reached through ES.
//
// The programs run as .COM files: CS = DS = ES = SS, and a C++ pointer is an
// offset into that one segment. C++ has no far pointers, so every access to
// another segment is a few instructions of our own that load ES, touch the
// byte and put ES back, because the compiler's code takes ES = DS for
// granted. Each access is a single instruction on the bus, never kept in a
// register across calls: the "memory" clobber stops the compiler from
// moving any other access across it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qxfax::dos {

// A far address in the bits of a C++ pointer: segment in the high word,
// offset in the low word, as DOS compilers lay out a far pointer. Near
// pointers of a .COM are below 0x10000, so a non-zero high word tells the
// two apart. Such a pointer is only ever handed to the DOS file services;
// dereferencing it from C++ would reach the wrong memory.
inline uint8_t* FarPointer(uint16_t segment, uint16_t offset) {
  return reinterpret_cast<uint8_t*>(uintptr_t{segment} << 16 | offset);
}

// Returns the program's own segment (DS = CS = SS for a .COM).
inline uint16_t OwnSegment() {
  uint16_t segment;
  asm volatile("mov %%ds, %0" : "=r"(segment));
  return segment;
}

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

// Returns the segment:offset a pointer stands for: a far pointer made by
// FarPointer, or a near one in the program's own segment.
inline FarAddress FarAddressOf(const void* pointer) {
  auto bits = reinterpret_cast<uintptr_t>(pointer);
  auto high = static_cast<uint16_t>(bits >> 16);
  return {high != 0 ? high : OwnSegment(), static_cast<uint16_t>(bits)};
}

// Returns the byte at segment:offset.
inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "movb %%es:(%[offset]), %[value]\n\t"
      "popw %%es"
      : [value] "=q"(value)
      : [segment] "r"(segment), [offset] "b"(offset)
      : "memory");
  return value;
}

inline void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "movb %[value], %%es:(%[offset])\n\t"
      "popw %%es"
      :
      : [segment] "r"(segment), [offset] "b"(offset), [value] "q"(value)
      : "memory");
}

// Returns the 16-bit word at segment:offset, read in one access.
inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "movw %%es:(%[offset]), %[value]\n\t"
      "popw %%es"
      : [value] "=r"(value)
      : [segment] "r"(segment), [offset] "b"(offset)
      : "memory");
  return value;
}

inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "movw %[value], %%es:(%[offset])\n\t"
      "popw %%es"
      :
      : [segment] "r"(segment), [offset] "b"(offset), [value] "r"(value)
      : "memory");
}

// Returns the 32-bit value at segment:offset, read by one instruction, so
// that an interrupt that changes it (the BIOS tick count) cannot come
// between its halves.
inline uint32_t PeekDword(uint16_t segment, uint16_t offset) {
  uint32_t value;
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "movl %%es:(%[offset]), %[value]\n\t"
      "popw %%es"
      : [value] "=r"(value)
      : [segment] "r"(segment), [offset] "b"(offset)
      : "memory");
  return value;
}

// Copies count bytes from our own memory to segment:offset.
inline void CopyToFar(uint16_t segment, uint16_t offset, const void* from, uint16_t count) {
  auto source = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(from));
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "cld\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(source), "+c"(count)
      : [segment] "r"(segment)
      : "memory");
}

// Copies count bytes from segment:offset to our own memory.
inline void CopyFromFar(uint16_t segment, uint16_t offset, void* into, uint16_t count) {
  auto target = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(into));
  // The source is DS:SI: DS is ours again before anything else runs.
  asm volatile(
      "pushw %%ds\n\t"
      "mov %[segment], %%ds\n\t"
      "cld\n\t"
      "rep movsb\n\t"
      "popw %%ds"
      : "+S"(offset), "+D"(target), "+c"(count)
      : [segment] "r"(segment)
      : "memory");
}

}  // namespace qxfax::dos
