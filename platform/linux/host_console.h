// Console output on standard output.
#pragma once

#include "platform/console.h"

namespace qxfax::linux {

class HostConsole final : public platform::Console {
 public:
  void Write(std::span<const char> bytes) override;
};

}  // namespace qxfax::linux
