#include "pages/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/linux/file_io.h"

namespace qxfax::pages {

namespace {

// A name's part in its temporary name, short enough that the name with its
// dot and endings stays under the 255 bytes a file name may have.
constexpr std::size_t NAME_PART = 200;
constexpr std::size_t COPY_CHUNK = 65536;

std::string Reason(int error_number) { return std::strerror(error_number); }

// Creates a new file beside path under a temporary name, never following a
// link and never opening a file that was there. Returns its descriptor,
// with its name in temporary, or -1 with errno set.
int CreateBeside(const std::string& path, mode_t mode, std::string& temporary) {
  auto slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  name = name.substr(0, NAME_PART);
  // Read and write: libtiff reads back the directories it links.
  return linux::CreateNewFile(folder + "." + name + ".", std::string(PARTIAL_SUFFIX), O_RDWR, mode,
                              temporary);
}

// Returns a file without a name in $TMPDIR (or /tmp), for a file that is
// copied through to a device or a pipe once whole; -1 with errno set.
int CreateUnnamed() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string temporary;
  fd = CreateBeside(std::string(folder) + "/qxfax-page", 0600, temporary);
  if (fd >= 0) unlink(temporary.c_str());
  return fd;
}

// Copies all of the file from, from its start, to to. Returns false, with
// why in error, when a read or a write fails.
bool CopyAll(int from, int to, const std::string& name, std::string& error) {
  std::vector<uint8_t> chunk(COPY_CHUNK);
  for (off_t at = 0;;) {
    ssize_t n = pread(from, chunk.data(), chunk.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read back what was written for " + name + ": " + Reason(errno);
      return false;
    }
    if (n == 0) return true;
    if (!linux::WriteAll(to, chunk.data(), static_cast<std::size_t>(n))) {
      error = "cannot write " + name + ": " + Reason(errno);
      return false;
    }
    at += n;
  }
}

}  // namespace

bool IsPartialName(std::string_view name) {
  return name.size() > 1 + PARTIAL_SUFFIX.size() && name.front() == '.' &&
         name.substr(name.size() - PARTIAL_SUFFIX.size()) == PARTIAL_SUFFIX;
}

std::optional<OutputTarget> PlanOutput(const std::string& name, OutputMode mode,
                                       const std::optional<FileId>& keep, std::string& error) {
  OutputTarget target{name, name, OutputTarget::Kind::NEW};
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return target;
    error = "cannot create " + name + ": " + Reason(errno);
    return std::nullopt;
  }
  if (mode == OutputMode::PRIVATE_NEW) {
    error = "cannot create " + name + ": " + Reason(EEXIST);
    return std::nullopt;
  }
  if (S_ISLNK(st.st_mode)) {
    if (stat(name.c_str(), &st) != 0) {
      error = "cannot write through the link " + name + ": " + Reason(errno);
      return std::nullopt;
    }
    if (S_ISREG(st.st_mode)) {
      // The link stays; the file it names is replaced, beside itself, so
      // that the rename stays on one file system.
      char* real = realpath(name.c_str(), nullptr);
      if (real == nullptr) {
        error = "cannot follow the link " + name + ": " + Reason(errno);
        return std::nullopt;
      }
      target.path = real;
      std::free(real);
    }
  }
  if (keep && st.st_dev == keep->device && st.st_ino == keep->inode) {
    error = name + " is the document being set; it is not written over";
    return std::nullopt;
  }
  if (S_ISREG(st.st_mode)) {
    target.kind = OutputTarget::Kind::REPLACE;
  } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
    target.kind = OutputTarget::Kind::THROUGH;
  } else if (S_ISDIR(st.st_mode)) {
    error = name + " is a directory";
    return std::nullopt;
  } else {
    error = name + " is not a regular file, a character device or a pipe, and is not written";
    return std::nullopt;
  }
  return target;
}

OutputFile::~OutputFile() {
  if (!placed_) Discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this == &other) return *this;
  if (!placed_) Discard();
  target_ = std::move(other.target_);
  mode_ = other.mode_;
  temporary_ = std::move(other.temporary_);
  fd_ = other.fd_;
  through_fd_ = other.through_fd_;
  finished_ = other.finished_;
  written_ = other.written_;
  device_ = other.device_;
  inode_ = other.inode_;
  placed_ = other.placed_;
  created_ = other.created_;
  other.Reset();
  return *this;
}

void OutputFile::Reset() {
  temporary_.clear();
  fd_ = -1;
  through_fd_ = -1;
  finished_ = written_ = placed_ = created_ = false;
  device_ = 0;
  inode_ = 0;
}

bool OutputFile::Create(const OutputTarget& target, OutputMode mode, std::string& error) {
  Discard();
  target_ = target;
  mode_ = mode;
  if (target.kind == OutputTarget::Kind::THROUGH) {
    fd_ = CreateUnnamed();
  } else {
    // A user's file gets 0666 less the umask, as any tool's new file does.
    fd_ = CreateBeside(target.path, mode == OutputMode::PRIVATE_NEW ? 0600 : 0666, temporary_);
  }
  if (fd_ < 0) {
    error = "cannot create " + target.name + ": " + Reason(errno);
    return false;
  }
  return true;
}

bool OutputFile::CreateThrough(int fd, const std::string& name, std::string& error) {
  if (!Create(OutputTarget{name, name, OutputTarget::Kind::THROUGH}, OutputMode::REPLACE, error)) {
    return false;
  }
  through_fd_ = fd;
  return true;
}

bool OutputFile::Written(std::string& error) {
  if (finished_ || written_ || target_.kind == OutputTarget::Kind::THROUGH) return true;
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    error = "cannot write " + target_.name + ": " + Reason(errno);
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  // The writing starts now and is waited for in Finish. A file system
  // that cannot start it here writes it then.
  if (sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno != EINVAL && errno != ENOSYS &&
      errno != ESPIPE) {
    error = "cannot write " + target_.name + " to the disk: " + Reason(errno);
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  written_ = true;
  if (close(fd) != 0) {
    error = "cannot write " + target_.name + " (on closing it): " + Reason(errno);
    return false;
  }
  return true;
}

bool OutputFile::Finish(std::string& error) {
  if (finished_) return true;
  if (written_) {
    // Opened again to wait for it: the same file, or a failure. A failed
    // writing since it was closed is told to this first fsync all the same.
    int fd = open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
      error = "cannot write " + target_.name + ": its temporary file " + temporary_ +
              (fd < 0 ? " is gone: " + Reason(errno) : " was replaced");
      if (fd >= 0) close(fd);
      return false;
    }
    bool synced = fsync(fd) == 0;
    int reason = errno;
    close(fd);
    if (!synced) {
      error = "cannot write " + target_.name + " to the disk: " + Reason(reason);
      return false;
    }
    finished_ = true;
    return true;
  }
  // A file written through is copied from its descriptor, and then put on
  // the disk where it goes.
  if (target_.kind != OutputTarget::Kind::THROUGH) {
    if (fsync(fd_) != 0) {
      error = "cannot write " + target_.name + " to the disk: " + Reason(errno);
      return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      error = "cannot write " + target_.name + " (on closing it): " + Reason(errno);
      return false;
    }
  }
  finished_ = true;
  return true;
}

bool OutputFile::Place(std::string& error) {
  if (placed_) return true;
  const char* from = temporary_.c_str();
  const char* to = target_.path.c_str();
  if (target_.kind == OutputTarget::Kind::THROUGH) {
    int out = through_fd_ >= 0 ? through_fd_ : open(to, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out < 0) {
      error = "cannot open " + target_.name + ": " + Reason(errno);
      return false;
    }
    bool ok = CopyAll(fd_, out, target_.name, error);
    // A terminal or a pipe has no disk to be put on.
    if (ok && fsync(out) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
      error = "cannot write " + target_.name + ": " + Reason(errno);
      ok = false;
    }
    if (out != through_fd_ && close(out) != 0 && ok) {
      error = "cannot write " + target_.name + " (on closing it): " + Reason(errno);
      ok = false;
    }
    if (!ok) return false;
    close(fd_);
    fd_ = -1;
  } else if (mode_ == OutputMode::PRIVATE_NEW || target_.kind == OutputTarget::Kind::NEW) {
    // Never over a file that came in the meantime: renameat2 refuses, and
    // where a file system cannot, link does.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      created_ = true;
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      if (link(from, to) == 0) {
        created_ = true;
        unlink(from);
      }
    }
    if (!created_ && errno == EEXIST && mode_ == OutputMode::REPLACE) {
      // A user's file that came since it was looked at is replaced, as one
      // that was there would have been.
      if (std::rename(from, to) == 0) placed_ = true;
    }
    if (!created_ && !placed_) {
      error = "cannot put " + target_.name + " in place: " + Reason(errno);
      return false;
    }
  } else if (std::rename(from, to) != 0) {
    error = "cannot put " + target_.name + " in place: " + Reason(errno);
    return false;
  }
  temporary_.clear();
  placed_ = true;
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
  if (placed_ && created_) unlink(target_.path.c_str());
  Reset();
}

}  // namespace qxfax::pages
