#include "tools/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/file_io.h"

namespace qxfax::tools {

namespace {

using linux::Errno;
using linux::WriteAll;

// Returns what kind of file st describes, for a refusal.
const char* Kind(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::optional<RecordFile> ReadRecordFile(const std::string& path, std::string& error) {
  // Looked at before it is opened: opening a pipe waits for a writer, and
  // opening a device may do something by itself.
  struct stat seen {};
  if (stat(path.c_str(), &seen) != 0) {
    error = Errno("cannot open " + path);
    return std::nullopt;
  }
  if (!S_ISREG(seen.st_mode)) {
    error = path + " is " + Kind(seen) + ", not a CONFIG.FAX file";
    return std::nullopt;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = Errno("cannot open " + path);
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a regular file, not a CONFIG.FAX file";
    close(fd);
    return std::nullopt;
  }
  RecordFile file;
  file.head.resize(board::CONFIG_RECORD_LENGTH);
  std::size_t got = 0;
  while (got < file.head.size()) {
    ssize_t n = read(fd, file.head.data() + got, file.head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno("cannot read " + path);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  file.head.resize(got);
  file.length = std::max<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), got);
  return file;
}

bool WriteRecordFile(const std::string& path, const board::ConfigRecord& record,
                     Existing existing, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      error = path + " is " + Kind(st) + "; not replacing it";
      return false;
    }
    if (existing == Existing::REFUSE) {
      error = path + " already exists; not replacing it";
      return false;
    }
  }
  // A record is no secret: mode 0644 less the umask, as any new file.
  std::string temporary;
  int fd = linux::CreateNewFile(path + ".", "", O_WRONLY, 0644, temporary);
  if (fd < 0) {
    error = Errno("cannot create a file beside " + path);
    return false;
  }
  bool ok = WriteAll(fd, record.data(), record.size());
  int saved = errno;
  // A full disk or a network file system may say so only at close.
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  // A hard link is made only where no name is, so a file that came in the
  // meantime stays; the temporary name goes either way.
  if (ok) {
    bool placed = existing == Existing::REPLACE ? rename(temporary.data(), path.c_str()) == 0
                                                : link(temporary.data(), path.c_str()) == 0;
    if (!placed) {
      ok = false;
      saved = errno;
    }
  }
  if (!ok || existing == Existing::REFUSE) {
    unlink(temporary.data());
  }
  if (!ok) {
    if (saved == EEXIST) {
      error = path + " already exists; not replacing it";
      return false;
    }
    errno = saved;
    error = Errno("cannot write " + path);
  }
  return ok;
}

}  // namespace qxfax::tools
