#include "platform/linux/host_console.h"

#include <unistd.h>

#include <cerrno>

namespace qxfax::linux {

void HostConsole::Write(std::span<const char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nobody is left to read it
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace qxfax::linux
