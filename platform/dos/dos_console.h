// Standard output through DOS handle 1, so that "> FILE" catches it.
#pragma once

#include "platform/console.h"

namespace qxfax::dos {

class DosConsole final : public platform::Console {
 public:
  void Write(std::span<const char> bytes) override;
};

}  // namespace qxfax::dos
