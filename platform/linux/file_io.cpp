/*
 * Reads files under a size limit, writes buffers out in full and creates files under fresh random
 * names. ReadPieces does the opening, checking and reading, and ReadFile only gathers its pieces
 * into one vector. The readers explain a failure in error, while WriteAll and CreateNewFile leave
 * the reason in errno, which Errno can turn into text.
 */
#include "platform/linux/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qxfax::linux {

namespace {

constexpr std::size_t PIECE = 65536;

// Returns the refusal of a file longer than most: its length where fstat
// knows it, else only that it is longer.
std::string TooLong(const std::string& path, std::optional<uint64_t> length, std::size_t most) {
  std::string told = length ? std::to_string(*length) + " bytes long, longer" : "longer";
  return path + " is too long: it is " + told + " than " + std::to_string(most) + " bytes";
}

}  // namespace

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The span given to piece points into a buffer that the next read overwrites, so piece must copy
// what it keeps. Pieces already handed over are not taken back when a later read fails or passes
// the limit, so the caller must discard them on false.
bool ReadPieces(const std::string& path, const ReadRules& rules,
                const std::function<void(std::span<const uint8_t>)>& piece, struct stat* seen,
                std::string& error) {
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  if (!rules.follow_links) flags |= O_NOFOLLOW;
  // Not blocked on a FIFO's open: it is refused below as no regular file.
  if (rules.regular_only) flags |= O_NONBLOCK;
  int fd = open(path.c_str(), flags);
  if (fd < 0) {
    error = Errno("cannot open " + path);
    return false;
  }
  struct stat st {};
  bool known = fstat(fd, &st) == 0;
  // Filled in before the checks, so the caller has it even when the file is then refused.
  if (seen != nullptr) *seen = st;
  if (rules.regular_only && (!known || !S_ISREG(st.st_mode))) {
    error = path + " is not a regular file";
    close(fd);
    return false;
  }
  // An early refusal before any piece is delivered; for other kinds of file only the count in the
  // loop enforces the limit.
  if (known && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > rules.most) {
    error = TooLong(path, static_cast<uint64_t>(st.st_size), rules.most);
    close(fd);
    return false;
  }
  std::vector<uint8_t> chunk(PIECE);
  std::size_t total = 0;
  bool ok = true;
  for (;;) {
    // At most one byte past the limit, to see a file that grew since fstat.
    std::size_t room = rules.most - total;
    // With most 10 and nothing read yet, this asks for 11 bytes, and getting all 11 proves the
    // file too long. At exactly 10 read it asks for 1, and a result of 0 confirms the end.
    std::size_t want = room < chunk.size() ? room + 1 : chunk.size();
    ssize_t n = read(fd, chunk.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno("cannot read " + path);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (total > rules.most) {
      error = TooLong(path, std::nullopt, rules.most);
      ok = false;
      break;
    }
    piece(std::span(chunk).first(static_cast<std::size_t>(n)));
  }
  close(fd);
  return ok;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path, const ReadRules& rules,
                                             std::string& error) {
  std::vector<uint8_t> bytes;
  auto append = [&bytes](std::span<const uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  };
  // A failure part way drops the bytes gathered so far; an empty file gives an empty vector, not
  // nullopt.
  if (!ReadPieces(path, rules, append, nullptr, error)) return std::nullopt;
  return bytes;
}

bool WriteAll(int fd, const void* data, std::size_t length, const WriteBytes& write) {
  auto* bytes = static_cast<const uint8_t*>(data);
  // A write may take only part: if 4 of 10 bytes go out, the next round sends the remaining 6.
  while (length > 0) {
    ssize_t n = write ? write(fd, bytes, length) : ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A write of 0 bytes sets no errno, so one is supplied for the caller to report; trying
      // again could loop for ever.
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Returns six letters and digits from the system's randomness.
std::string RandomLetters() {
  static constexpr char LETTERS[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without randomness the letters still differ between attempts.
    static std::atomic<unsigned> counter = 0;
    unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (auto& byte : bytes) byte = static_cast<unsigned char>(seed >>= 3);
  }
  std::string letters;
  // Leaves out the string's closing zero, so the divisor is 62: byte 200 gives index 14, the
  // letter O.
  for (unsigned char byte : bytes) letters += LETTERS[byte % (sizeof LETTERS - 1)];
  return letters;
}

constexpr int NEW_FILE_ATTEMPTS = 100;

}  // namespace

int CreateNewFile(const std::string& before, const std::string& after, int access, mode_t mode,
                  std::string& made) {
  for (int attempt = 0; attempt < NEW_FILE_ATTEMPTS; ++attempt) {
    std::string candidate = before + RandomLetters() + after;
    // O_EXCL makes the test for an existing name and the creation one step, so no other process's
    // file is ever opened here.
    int fd = open(candidate.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      made = candidate;
      return fd;
    }
    // Only a taken name is worth another try; any other error would meet the next name too.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace qxfax::linux
