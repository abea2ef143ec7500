/*
 * Keeps the names of received faxes already offered, in a set in memory and in a file that is only
 * appended to. Load reads the whole file into the set; after that Add puts each new name in both,
 * and Has asks the set alone. A name found twice in the file counts once.
 */
#include "emulator/hylafax_offered.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emulator/record_file.h"
#include "hylafax/received_queue.h"
#include "platform/linux/file_io.h"

namespace qxfax::emulator {

namespace {

// A name a line; a recvq of many years is a few MB of them at most.
constexpr off_t MOST_BYTES = off_t{16} << 20;

}  // namespace

std::optional<OfferedFaxes> OfferedFaxes::Load(std::string path, std::string& error) {
  OfferedFaxes offered(std::move(path));
  int fd = open(offered.path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return offered;
    error = offered.path_ + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Asked of the open descriptor, not the path, so the file checked is the file read. Mode 0600
  // passes; 0640 does not, as 0640 & 077 is 040.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size > MOST_BYTES) {
    close(fd);
    error = offered.path_ + " is not a private file of this user's, of at most 16 MB";
    return std::nullopt;
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = offered.path_ + ": " + std::strerror(errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  // A line cut short by a crash is no name the server gave; it is passed by.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string name = text.substr(start, end - start);
    if (hylafax::ValidReceivedName(name)) offered.names_.insert(std::move(name));
  }
  return offered;
}

bool OfferedFaxes::Add(const std::string& name, std::string& error) {
  // Taken in memory before the file is tried, so Has answers yes even when the write fails.
  names_.insert(name);
  int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = linux::Errno(path_);
    return false;
  }
  std::string line = name + "\n";
  bool kept = linux::WriteAll(fd, line.data(), line.size());
  if (!kept) error = linux::Errno(path_);
  // A name counts as kept only after fsync: before it a crash could lose the name, and the fax
  // would be offered again.
  if (kept && fsync(fd) != 0) {
    error = linux::Errno(path_);
    kept = false;
  }
  close(fd);
  return kept;
}

}  // namespace qxfax::emulator
