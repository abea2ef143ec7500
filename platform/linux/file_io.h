// Whole-file reads and whole-buffer writes on the Linux side, each with
// the one line that says why it failed. faxboard, the tools and the page
// setting read their inputs and write their files through these.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxfax::linux {

// Returns what, a colon and the text of errno: "cannot open x: No such
// file or directory".
std::string Errno(const std::string& what);

// What a read takes and how far it goes.
struct ReadRules {
  // A file longer than this is refused, and no more than one byte past it
  // is read.
  std::size_t most = std::numeric_limits<std::size_t>::max();
  // false: a symbolic link is refused (O_NOFOLLOW).
  bool follow_links = true;
  // true: only a regular file is read; a FIFO or a device is refused, and
  // its open is not waited on.
  bool regular_only = false;
};

// Hands each piece of the file at path to piece, in order, after EINTR
// again; seen, when given, gets what fstat says of the file, a file
// refused as no regular file among them. Returns
// whether the whole file was read; when not, error says why, with the
// path: "cannot open P: ...", "P is not a regular file", "P is too long:
// it is N bytes long, longer than M bytes", "cannot read P: ...". Pieces
// are of 64 KiB but at the end: the first holds a file's first bytes.
bool ReadPieces(const std::string& path, const ReadRules& rules,
                const std::function<void(std::span<const uint8_t>)>& piece, struct stat* seen,
                std::string& error);

// Returns the whole file at path, or nothing with why in error, as
// ReadPieces says it.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, const ReadRules& rules,
                                             std::string& error);

// How bytes reach a file: write(2), or, in the tests, one that fails as a
// full disk does.
using WriteBytes = std::function<ssize_t(int fd, const void* data, std::size_t length)>;

// Writes all of data to fd through write (empty: write(2)), again after
// EINTR and after a write that took only part. Returns whether all of it
// went; when not, errno says why (ENOSPC for a write that took nothing).
bool WriteAll(int fd, const void* data, std::size_t length, const WriteBytes& write = {});

// Creates a file that was not there, named before, six letters and digits
// from the system's randomness, and after; of mode less the umask, as the
// kernel makes any new file; never through a link, and under other letters
// while a name is taken. access is O_WRONLY or O_RDWR. Returns its
// descriptor (close-on-exec), with its name in made, or -1 with errno set.
int CreateNewFile(const std::string& before, const std::string& after, int access, mode_t mode,
                  std::string& made);

}  // namespace qxfax::linux
