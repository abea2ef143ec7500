// DOS file services over the host file system.
#pragma once

#include <string>

#include "platform/files.h"

namespace qxfax::linux {

// Maps a DOS name to a host path: "\" becomes "/"; a name that starts with
// "\" or with a drive letter and ":\" lies under drive_root, its "." and
// ".." resolved as DOS does (".." at the root stays there); any other name
// is relative to the working directory (a bare drive prefix "A:" is dropped).
std::string HostPath(const char* dos_name, const std::string& drive_root);

// Returns the path of an existing file whose components match path's without
// regard to case, component by component, preferring exact matches; or path
// itself when there is no such file.
std::string CaseBlindPath(const std::string& path);

// Returns the line that says why the DOS name could not be opened, with
// error the errno of the failed open: the host path tried, made absolute from
// the working directory when it is relative, and for a missing file what
// moves it (QXFAX_DRIVE for a name from the drive's root).
std::string OpenFailureHint(const char* dos_name, const std::string& drive_root, int error);

class HostFiles final : public platform::Files {
 public:
  // drive_root stands for the root of the current drive; by default
  // QXFAX_DRIVE, or "/".
  explicit HostFiles(std::string drive_root = DriveRoot());
  static std::string DriveRoot();

  // A program that cannot start without dos_name (its CONFIG.FAX) tells its
  // user only "can not open": the first open of that very name that fails
  // also writes "program: " and OpenFailureHint on standard error, once.
  // Standard output, the DOS program's own, stays as it is.
  void HintOnFailedOpen(const char* program, const char* dos_name);

  int Open(const char* dos_name) override;
  int Create(const char* dos_name) override;
  int32_t Read(int handle, std::span<uint8_t> into) override;
  int32_t Write(int handle, std::span<const uint8_t> from) override;
  int32_t Seek(int handle, int32_t offset) override;
  int Close(int handle) override;

 private:
  // Returns -1 after writing the hint, when dos_name is the one watched.
  int Failed(const char* dos_name, int error);

  std::string drive_root_;
  const char* hint_program_ = nullptr;
  const char* hint_name_ = nullptr;  // nullptr once the hint has been given
};

}  // namespace qxfax::linux
