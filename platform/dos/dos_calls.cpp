#include "platform/dos/dos_calls.h"

namespace qxfax::dos {

namespace {

// Read and write by handle take the same registers: the handle in BX, the
// count in CX, the buffer at DS:DX; AX holds the bytes moved, or the error.
int32_t Transfer(uint8_t function, uint16_t handle, const void* buffer, uint16_t count) {
  if (count == 0) return 0;
  FarAddress at = FarAddressOf(buffer);
  DosRegisters r;
  r.ax = Function(function);
  r.bx = handle;
  r.cx = count;
  r.dx = at.offset;
  return CallDos(r, at.segment) ? r.ax : -1;
}

}  // namespace

int32_t DosWrite(uint16_t handle, const void* from, uint16_t count) {
  return Transfer(DOS_WRITE, handle, from, count);
}

int32_t DosRead(uint16_t handle, void* into, uint16_t count) {
  return Transfer(DOS_READ, handle, into, count);
}

}  // namespace qxfax::dos
