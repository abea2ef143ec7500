/*
 * Picks an absolute path from the environment or the password entry, then creates it from the root
 * down; a failure at either stage returns nothing, with error set.
 */
#include "emulator/state_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/memory_image.h"

namespace qxfax::emulator {

std::optional<std::string> StateFolderPath(std::string& error) {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/qxfax";
  const char* home = std::getenv("HOME");
  // An empty or relative HOME counts as unset, and the password entry is asked instead.
  if (home == nullptr || home[0] != '/') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') {
    error = "no folder to keep faxes in: neither XDG_STATE_HOME nor HOME is set "
            "(--outbox and --inbox name them)";
    return std::nullopt;
  }
  return std::string(home) + "/.local/state/qxfax";
}

std::optional<std::string> PrepareStateFolder(std::string& error) {
  auto path = StateFolderPath(error);
  if (!path) return std::nullopt;
  // The parents a fresh account lacks (~/.local/state) are made as the base
  // directories' rules ask, 0700; those already there are left as they are.
  for (std::size_t slash = path->find('/', 1); slash != std::string::npos;
       slash = path->find('/', slash + 1)) {
    // For /home/u/.local/state/qxfax this gives /home, /home/u, /home/u/.local and
    // /home/u/.local/state; no slash follows the last component, so EnsurePrivateDirectory handles
    // that one.
    std::string parent = path->substr(0, slash);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + parent + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  if (!linux::EnsurePrivateDirectory(*path, error)) return std::nullopt;
  return path;
}

}  // namespace qxfax::emulator
