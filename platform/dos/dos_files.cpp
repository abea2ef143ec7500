#include "platform/dos/dos_files.h"

#include "platform/dos/dos_calls.h"

namespace qxfax::dos {

namespace {

constexpr uint8_t OPEN_READ_ONLY = 0x00;  // AL of the open: read access, compatibility mode
constexpr uint16_t NORMAL_FILE = 0x0000;  // CX of the create: no attribute bits, not read-only
constexpr uint8_t FROM_START = 0x00;      // AL of the seek

// One transfer moves at most what CX can count; a span never spans more
// than a segment anyway.
uint16_t Count(std::size_t size) { return static_cast<uint16_t>(size < 0xFFFFu ? size : 0xFFFFu); }

// Returns the handle DOS gave, or -1.
int OpenWith(uint16_t function, uint16_t cx, const char* dos_name) {
  DosRegisters r;
  r.ax = function;
  r.cx = cx;
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(dos_name));
  return CallDos(r) ? r.ax : -1;
}

}  // namespace

int DosFiles::Open(const char* dos_name) {
  return OpenWith(Function(DOS_OPEN, OPEN_READ_ONLY), 0, dos_name);
}

int DosFiles::Create(const char* dos_name) {
  return OpenWith(Function(DOS_CREATE), NORMAL_FILE, dos_name);
}

int32_t DosFiles::Read(int handle, std::span<uint8_t> into) {
  if (handle < 0) return -1;
  return DosRead(static_cast<uint16_t>(handle), into.data(), Count(into.size()));
}

int32_t DosFiles::Write(int handle, std::span<const uint8_t> from) {
  if (handle < 0) return -1;
  return DosWrite(static_cast<uint16_t>(handle), from.data(), Count(from.size()));
}

int32_t DosFiles::Seek(int handle, int32_t offset) {
  if (handle < 0 || offset < 0) return -1;
  DosRegisters r;
  r.ax = Function(DOS_SEEK, FROM_START);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  if (!CallDos(r)) return -1;
  return static_cast<int32_t>(uint32_t{r.dx} << 16 | r.ax);
}

int DosFiles::Close(int handle) {
  if (handle < 0) return -1;
  DosRegisters r;
  r.ax = Function(DOS_CLOSE);
  r.bx = static_cast<uint16_t>(handle);
  // DOS writes its buffers out at the close: a full disk can show here
  // first, and a handle that is not open is an error too.
  return CallDos(r) ? 0 : -1;
}

}  // namespace qxfax::dos
