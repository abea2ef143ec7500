#include "platform/dos/dos_calls.h"

namespace qxfax::dos {

int32_t DosWrite(uint16_t handle, const void* from, uint16_t count) {
  if (count == 0) return 0;
  FarAddress at = FarAddressOf(from);
  DosRegisters r;
  r.ax = Function(DOS_WRITE);
  r.bx = handle;
  r.cx = count;
  r.dx = at.offset;
  return CallDos(r, at.segment) ? r.ax : -1;
}

int32_t DosRead(uint16_t handle, void* into, uint16_t count) {
  if (count == 0) return 0;
  FarAddress at = FarAddressOf(into);
  DosRegisters r;
  r.ax = Function(DOS_READ);
  r.bx = handle;
  r.cx = count;
  r.dx = at.offset;
  return CallDos(r, at.segment) ? r.ax : -1;
}

}  // namespace qxfax::dos
