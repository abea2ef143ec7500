// DOS files through handles (INT 21h). Names go to DOS exactly as the
// program gives them: DOS itself knows drives, "\" and case-blind names.
#pragma once

#include "platform/files.h"

namespace qxfax::dos {

class DosFiles final : public platform::Files {
 public:
  int Open(const char* dos_name) override;
  int Create(const char* dos_name) override;
  // into may be a far pointer from DosMemory::Direct: DOS reads straight
  // into the board's window.
  int32_t Read(int handle, std::span<uint8_t> into) override;
  // from may be a far pointer from DosMemory::Direct.
  int32_t Write(int handle, std::span<const uint8_t> from) override;
  int32_t Seek(int handle, int32_t offset) override;
  int Close(int handle) override;
};

}  // namespace qxfax::dos
