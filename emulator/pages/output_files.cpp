#include "emulator/pages/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qxfax::pages {

namespace {

// Returns the mode a new file of the user's gets: 0666 less the umask. The
// umask is read from /proc, since setting it to learn it would race with
// the workers creating their PNGs.
mode_t UserMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
  if (!placed_) Discard();
}

bool OutputFile::Create(const std::string& path, OutputMode mode, bool whole_or_nothing,
                        std::string& error) {
  path_ = path;
  written_ = path;
  if (mode == OutputMode::PRIVATE_NEW) {
    // Read and write: libtiff reads back the directories it links.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } else if (whole_or_nothing) {
    // Beside it, so that the rename stays on one file system.
    std::string pattern = path + ".XXXXXX";
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) {
      written_ = pattern;
      fchmod(fd_, UserMode());
    }
  } else {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  if (fd_ < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    written_.clear();
    return false;
  }
  return true;
}

int OutputFile::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ >= 0 && close(Release()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (written_ != path_ && std::rename(written_.c_str(), path_.c_str()) != 0) {
    error = "cannot put " + path_ + " in place: " + std::strerror(errno);
    return false;
  }
  placed_ = true;
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(Release());
  if (!written_.empty()) unlink(written_.c_str());
  written_.clear();
  placed_ = false;
}

}  // namespace qxfax::pages
