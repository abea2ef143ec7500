#include "platform/linux/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qxfax::linux {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Returns the entry of dir that equals name without regard to case, or an
// empty text.
std::string FindCaseBlind(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// Returns a name from the root of the drive with its "." and ".." taken out,
// as DOS takes them: ".." at the root stays at the root, so no name reaches
// outside the drive.
std::string FromDriveRoot(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}

}  // namespace

std::string HostPath(const char* dos_name, const std::string& drive_root) {
  std::string name(dos_name);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  bool has_drive = name.size() >= 2 && name[1] == ':' &&
                   ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (has_drive) name.erase(0, 2);
  if (!name.empty() && name[0] == '/') {
    std::string root = drive_root.empty() ? "/" : drive_root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string inside = FromDriveRoot(name);
    if (root == "/") return inside;
    return inside == "/" ? root : root + inside;
  }
  return name;
}

std::string CaseBlindPath(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string result;
  std::size_t start = 0;
  if (path[0] == '/') {
    result = "/";
    start = 1;
  }
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string component = path.substr(start, slash - start);
    start = slash + 1;
    if (component.empty()) continue;
    std::string dir = result.empty() ? "." : result;
    std::string candidate = (result.empty() || result.back() == '/') ? result + component
                                                                     : result + "/" + component;
    if (!Exists(candidate) && component != "." && component != "..") {
      std::string match = FindCaseBlind(dir, component);
      if (match.empty()) return path;
      candidate = (result.empty() || result.back() == '/') ? result + match : result + "/" + match;
    }
    result = candidate;
  }
  return result;
}

std::string OpenFailureHint(const char* dos_name, const std::string& drive_root, int error) {
  std::string path = CaseBlindPath(HostPath(dos_name, drive_root));
  bool from_root = !path.empty() && path[0] == '/';
  if (!from_root) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (!absolute.empty()) path = absolute.lexically_normal().string();
  }
  if (error != ENOENT && error != ENOTDIR) {
    return "cannot open " + path + ": " + std::strerror(error);
  }
  if (from_root) {
    return "no " + path + " (set QXFAX_DRIVE to the folder that stands for the DOS drive's root)";
  }
  return "no " + path + " (it is read from the working directory)";
}

HostFiles::HostFiles(std::string drive_root) : drive_root_(std::move(drive_root)) {}

void HostFiles::HintOnFailedOpen(const char* program, const char* dos_name) {
  hint_program_ = program;
  hint_name_ = dos_name;
}

int HostFiles::Failed(const char* dos_name, int error) {
  if (hint_name_ != nullptr && std::strcmp(dos_name, hint_name_) == 0) {
    std::fprintf(stderr, "%s: %s\n", hint_program_, OpenFailureHint(dos_name, drive_root_, error).c_str());
    hint_name_ = nullptr;
  }
  return -1;
}

std::string HostFiles::DriveRoot() {
  const char* drive = std::getenv("QXFAX_DRIVE");
  return drive != nullptr && *drive != '\0' ? drive : "/";
}

int HostFiles::Open(const char* dos_name) {
  std::string path = CaseBlindPath(HostPath(dos_name, drive_root_));
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed(dos_name, errno);
  // DOS opens files, not directories: a directory would only fail later,
  // at the first read.
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    return Failed(dos_name, error);
  }
  return fd;
}

int HostFiles::Create(const char* dos_name) {
  // An existing file of the same name in another case is the one DOS would
  // replace, so resolve the name the same way as for opening.
  std::string path = CaseBlindPath(HostPath(dos_name, drive_root_));
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? -1 : fd;
}

int32_t HostFiles::Read(int handle, std::span<uint8_t> into) {
  if (handle < 0) return -1;
  ssize_t n;
  do {
    n = read(handle, into.data(), into.size());
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t HostFiles::Write(int handle, std::span<const uint8_t> from) {
  if (handle < 0) return -1;
  ssize_t n;
  do {
    n = write(handle, from.data(), from.size());
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t HostFiles::Seek(int handle, int32_t offset) {
  if (handle < 0) return -1;
  off_t at = lseek(handle, offset, SEEK_SET);
  return at < 0 ? -1 : static_cast<int32_t>(at);
}

int HostFiles::Close(int handle) {
  if (handle < 0) return -1;
  // The descriptor is gone whatever close says, so it is never retried; its
  // error is the last word on whether the data reached the disk.
  return close(handle) == 0 ? 0 : -1;
}

}  // namespace qxfax::linux
