#include "platform/linux/paths.h"

#include <filesystem>

namespace qxfax::linux {

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Not parent_path: that is "" for a name without a folder, where "."
// names the folder it is in.
std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Beside(const std::string& path, const std::string& name) {
  return FolderOf(path) + "/" + name;
}

}  // namespace qxfax::linux
