// The DOS services (INT 21h) the programs and the test board use, one small
// routine each. Registers go in and out as the DOS function table has them;
// DOS reports a failure with the carry flag and an error code in AX.
#pragma once

#include <cstdint>

#include "platform/dos/far.h"

namespace qxfax::dos {

struct DosRegisters {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
};

// Calls INT 21h with DS:DX reaching data segment:DX (our own DS when it is
// ours); only for the functions that hand nothing back in ES. Returns false
// when DOS set the carry flag.
inline bool CallDos(DosRegisters& r, uint16_t data_segment) {
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "mov %[data], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      : [data] "S"(data_segment)
      : "memory");
  return !carry;
}

inline bool CallDos(DosRegisters& r) { return CallDos(r, OwnSegment()); }

// DOS function numbers, in AH.
constexpr uint8_t DOS_SET_VECTOR = 0x25;
constexpr uint8_t DOS_KEEP_RESIDENT = 0x31;
constexpr uint8_t DOS_GET_VECTOR = 0x35;
constexpr uint8_t DOS_CREATE = 0x3C;
constexpr uint8_t DOS_OPEN = 0x3D;
constexpr uint8_t DOS_CLOSE = 0x3E;
constexpr uint8_t DOS_READ = 0x3F;
constexpr uint8_t DOS_WRITE = 0x40;
constexpr uint8_t DOS_SEEK = 0x42;
constexpr uint8_t DOS_FREE_MEMORY = 0x49;
constexpr uint8_t DOS_EXIT = 0x4C;
constexpr uint8_t DOS_LIST_OF_LISTS = 0x52;
constexpr uint8_t DOS_MEMORY_STRATEGY = 0x58;  // AL 02h/03h: get/set the upper memory link

constexpr uint16_t STANDARD_OUTPUT = 1;

constexpr uint16_t Function(uint8_t ah, uint8_t al = 0) {
  return static_cast<uint16_t>(ah << 8 | al);
}

// Ends the program with its exit status (ERRORLEVEL); does not return.
[[noreturn]] inline void ExitProgram(uint8_t status) {
  asm volatile("int $0x21" : : "a"(Function(DOS_EXIT, status)) : "memory");
  __builtin_unreachable();
}

// An interrupt vector: where INT n goes.
struct Vector {
  uint16_t offset;
  uint16_t segment;
};

// Returns the vector of interrupt number (function 35h, which answers in
// ES:BX; ES is put back before the compiler's code sees it).
inline Vector GetVector(uint8_t number) {
  uint16_t ax = Function(DOS_GET_VECTOR, number), segment, offset;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "mov %%es, %[segment]\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(offset), [segment] "=r"(segment)
      :
      : "memory");
  return {offset, segment};
}

// Points interrupt number at vector (function 25h, DS:DX).
inline void SetVector(uint8_t number, Vector vector) {
  DosRegisters r;
  r.ax = Function(DOS_SET_VECTOR, number);
  r.dx = vector.offset;
  CallDos(r, vector.segment);
}

// Gives the memory block at segment back to DOS (function 49h, ES);
// returns false when DOS refuses.
inline bool FreeMemory(uint16_t segment) {
  bool carry;
  uint16_t ax = Function(DOS_FREE_MEMORY);
  asm volatile(
      "pushw %%es\n\t"
      "mov %[segment], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "=@ccc"(carry), "+a"(ax)
      : [segment] "r"(segment)
      : "memory");
  return !carry;
}

// Returns the segment of the first memory control block: the word in front
// of the list of lists, which function 52h gives in ES:BX.
inline uint16_t FirstMemoryBlock() {
  uint16_t ax = Function(DOS_LIST_OF_LISTS), bx = 0, first;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es:-2(%%bx), %[first]\n\t"
      "popw %%es"
      : "+a"(ax), "+b"(bx), [first] "=r"(first)
      :
      : "memory");
  return first;
}

// Returns whether DOS chains its upper memory blocks behind conventional
// memory (function 5802h); false also where DOS has no upper memory.
inline bool UpperMemoryLinked() {
  DosRegisters r;
  r.ax = Function(DOS_MEMORY_STRATEGY, 0x02);
  return CallDos(r) && (r.ax & 0xFF) != 0;
}

// Links or unlinks the upper memory blocks (function 5803h); returns false
// where DOS cannot.
inline bool LinkUpperMemory(bool linked) {
  DosRegisters r;
  r.ax = Function(DOS_MEMORY_STRATEGY, 0x03);
  r.bx = linked ? 1 : 0;
  return CallDos(r);
}

// Ends the program and keeps paragraphs of its memory, counted from the
// start of its PSP, resident (function 31h); does not return.
[[noreturn]] inline void KeepResident(uint8_t status, uint16_t paragraphs) {
  asm volatile("int $0x21" : : "a"(Function(DOS_KEEP_RESIDENT, status)), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}

// Returns the number of bytes written to handle from pointer (near or far),
// or -1. A count of 0 is never passed to DOS: there it cuts the file short
// at the current position.
int32_t DosWrite(uint16_t handle, const void* from, uint16_t count);
// Returns the number of bytes read into pointer (near or far), or -1.
int32_t DosRead(uint16_t handle, void* into, uint16_t count);

}  // namespace qxfax::dos
