// What the compiler's code may call without naming it: the byte routines of
// the C library, and the C++ runtime's hooks for virtual destructors and
// pure virtual calls. Nothing else of a runtime library is linked: the DOS
// programs carry all of their code.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_calls.h"

namespace {

uint16_t Near(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

// The compiler turns loops of its own into calls of these, so they are
// written with string instructions: a C loop here could become a call to
// itself.
extern "C" void* memcpy(void* into, const void* from, size_t count) {
  uint16_t di = Near(into), si = Near(from), cx = static_cast<uint16_t>(count);
  asm volatile("cld\n\trep movsb" : "+D"(di), "+S"(si), "+c"(cx) : : "memory");
  return into;
}

extern "C" void* memmove(void* into, const void* from, size_t count) {
  if (count == 0 || into == from) return into;
  if (Near(into) < Near(from)) return memcpy(into, from, count);
  // Overlapping with the target above the source: copy from the end down.
  uint16_t di = static_cast<uint16_t>(Near(into) + count - 1);
  uint16_t si = static_cast<uint16_t>(Near(from) + count - 1);
  uint16_t cx = static_cast<uint16_t>(count);
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(di), "+S"(si), "+c"(cx) : : "memory");
  return into;
}

extern "C" void* memset(void* into, int value, size_t count) {
  uint16_t di = Near(into), cx = static_cast<uint16_t>(count);
  asm volatile("cld\n\trep stosb" : "+D"(di), "+c"(cx) : "a"(static_cast<uint8_t>(value)) : "memory");
  return into;
}

extern "C" int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const volatile uint8_t*>(a);
  const auto* y = static_cast<const volatile uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

extern "C" size_t strlen(const char* text) {
  const volatile char* c = text;
  while (*c != '\0') ++c;
  return static_cast<size_t>(c - text);
}

// The platform interfaces have virtual destructors, and the compiler puts a
// deleting destructor beside each; nothing is ever allocated, so nothing is
// ever deleted and these are never reached.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}

// Reached only by a call through an object still under construction: a
// program fault, which ends the run.
extern "C" void __cxa_pure_virtual() { qxfax::dos::ExitProgram(0xFF); }

// The start-up's C++ half: crt0.S's _start calls DosStart, which runs the
// constructors of static objects in link order, then the program. Its status
// becomes the exit status. DosMain is each DOS program's entry, its main:
// faxcmd/main_dos.cpp, demokit/main_dos.cpp, emulator/dos/boardtsr.cpp
// (boardtsr.com) and emulator/dos/relaytsr.cpp (relay.com) each define it.
extern "C" int DosMain();
using Constructor = void (*)();
extern "C" Constructor __init_array_start[];
extern "C" Constructor __init_array_end[];

extern "C" [[noreturn]] void DosStart() {
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  qxfax::dos::ExitProgram(static_cast<uint8_t>(DosMain()));
}
