#include "emulator/image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "board/locate.h"
#include "board/mailbox.h"
#include "platform/linux/board_wake.h"
#include "platform/linux/cut_watch.h"
#include "platform/linux/live_windows.h"
#include "platform/linux/file_io.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

constexpr off_t IMAGE_SIZE = static_cast<off_t>(linux::IMAGE_SIZE);

using linux::Errno;

// Returns whether the file st describes is an image of ours; when not,
// error says what makes it none. A file that is not exactly an image is
// somebody's data: a photo with the signature in its middle, or a small
// file grown to a megabyte, is data lost.
bool Fit(const std::string& path, const struct stat& st, std::string& error) {
  if (S_ISLNK(st.st_mode)) {
    error = path + " is a symbolic link; refusing to use it as a memory image";
  } else if (!S_ISREG(st.st_mode)) {
    error = path + " is not a regular file; refusing to use it as a memory image";
  } else if (st.st_uid != getuid()) {
    error = path + " belongs to another user; refusing to use it";
  } else if (st.st_size != IMAGE_SIZE) {
    error = path + " is " + std::to_string(st.st_size) + " bytes, not a memory image of " +
            std::to_string(IMAGE_SIZE) + "; refusing to change it";
  } else {
    return true;
  }
  return false;
}

// Opens the file at path once it has been found fit, and checks that what
// was opened is what was looked at. Returns its descriptor, or nothing with
// error set.
std::optional<int> OpenExisting(const std::string& path, std::string& error) {
  struct stat seen {};
  if (lstat(path.c_str(), &seen) != 0) {
    error = Errno("cannot open memory image " + path);
    return std::nullopt;
  }
  // Looked at before it is opened: opening a device or a pipe can do
  // something by itself.
  if (!Fit(path, seen, error)) return std::nullopt;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = Errno("cannot open memory image " + path);
    return std::nullopt;
  }
  struct stat st {};
  bool fit = false;
  if (fstat(fd, &st) != 0) {
    error = Errno(path);
  } else if (st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    error = path + " was replaced while faxboard opened it; refusing to use it";
  } else {
    fit = Fit(path, st, error);
  }
  if (!fit) {
    close(fd);
    return std::nullopt;
  }
  return fd;
}

// Makes a new image beside path at its full size and links it into place,
// so that nobody ever sees a half-made one; when another board made one
// first, that one is opened as any existing file is. Returns its
// descriptor, or nothing with error set.
std::optional<int> CreateNew(const std::string& path, std::string& error) {
  std::string name = path + ".XXXXXX";
  std::vector<char> temporary(name.begin(), name.end());
  temporary.push_back('\0');
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Errno("cannot create memory image " + path);
    return std::nullopt;
  }
  bool made = fchmod(fd, 0600) == 0 && ftruncate(fd, IMAGE_SIZE) == 0;
  int saved = errno;
  if (made && link(temporary.data(), path.c_str()) != 0) {
    made = false;
    saved = errno;
  }
  unlink(temporary.data());
  if (made) return fd;
  close(fd);
  if (saved == EEXIST) return OpenExisting(path, error);
  errno = saved;
  error = Errno("cannot create memory image " + path);
  return std::nullopt;
}

// The platform knows no board, so it keeps the stretch where boards lie, and
// the windows whose locks say a board is alive, as constants of its own:
// they must be the board's segments, each window's lock its bytes.
static_assert(linux::WINDOWS_START == platform::PhysicalAddress(board::BOARD_SEGMENT_FIRST, 0));
static_assert(linux::WINDOWS_END == platform::PhysicalAddress(board::BOARD_SEGMENT_END, 0));
static_assert(linux::WINDOW_BYTES == platform::PhysicalAddress(board::BOARD_SEGMENT_STEP, 0));
static_assert(linux::WINDOW_BYTES == board::MAILBOX_LENGTH);
static_assert(linux::LiveWindows::WINDOW_COUNT == board::BOARD_SEGMENT_COUNT);
static_assert(linux::BOARD_MEMORY_START == linux::WINDOWS_START);
static_assert(linux::BOARD_MEMORY_END == linux::WINDOWS_END);

// Two boards on one image must not share a window. An open-file-description
// lock on the window's bytes says which board holds it; it goes when its
// board does, however that ends, so no stale claim remains. Returns whether
// the window is now this board's.
bool ClaimWindow(int fd, const std::string& path, uint16_t segment, std::string& error) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(segment) * 16;
  lock.l_len = board::MAILBOX_LENGTH;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  char text[8];
  std::snprintf(text, sizeof text, "%04x", segment);
  error = errno == EAGAIN || errno == EACCES
              ? std::string("segment ") + text + " of " + path +
                    " is taken by another faxboard; choose another --segment"
              : Errno(std::string("cannot claim segment ") + text);
  return false;
}

}  // namespace

std::unique_ptr<BoardImage> BoardImage::Open(const std::string& path, bool private_folder,
                                             uint16_t segment, std::string& error) {
  if (private_folder) {
    if (!linux::EnsurePrivateDirectory(linux::FolderOf(path), error)) return nullptr;
  }
  struct stat st {};
  std::optional<int> fd;
  if (lstat(path.c_str(), &st) == 0) {
    fd = OpenExisting(path, error);
  } else if (errno == ENOENT) {
    fd = CreateNew(path, error);
  } else {
    error = Errno("cannot reach memory image " + path);
  }
  if (!fd) return nullptr;
  if (!ClaimWindow(*fd, path, segment, error)) {
    close(*fd);
    return nullptr;
  }
  void* base = mmap(nullptr, linux::IMAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
  if (base == MAP_FAILED) {
    error = Errno("cannot map memory image " + path);
    close(*fd);
    return nullptr;
  }
  std::unique_ptr<BoardImage> image(new BoardImage(path, *fd, static_cast<uint8_t*>(base),
                                                   static_cast<off_t>(segment) * 16));
  // A file cut short under the shared mapping would fault on every access
  // to the pages it no longer holds: the watch puts pages of the board's own
  // that read as an empty bus in their place and notes the cut, and the
  // serving loop sees the note and stops. Unwatched, the first such access
  // would end faxboard with a bus error, so no watch, no board.
  std::string why;
  image->watch_ = linux::CutWatch::Set(image->base_, linux::IMAGE_SIZE, &image->cut_, why);
  if (!image->watch_) {
    error = "cannot guard memory image " + path + " against being cut short: " + why;
    return nullptr;
  }
  image->MapWakeWord(segment);
  return image;
}

bool BoardImage::MapWakeWord(uint16_t segment) {
  std::optional<std::size_t> window = linux::WakeWindow(segment);
  if (!window) return false;
  void* page = mmap(nullptr, linux::WAKE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                    linux::WAKE_PAGE);
  if (page == MAP_FAILED) return false;
  std::string why;
  wake_watch_ = linux::CutWatch::Set(static_cast<uint8_t*>(page), linux::WAKE_PAGE_BYTES, nullptr, why);
  if (!wake_watch_) {
    munmap(page, linux::WAKE_PAGE_BYTES);
    return false;
  }
  wake_page_ = static_cast<uint8_t*>(page);
  wake_word_ = reinterpret_cast<uint32_t*>(wake_page_) + *window;
  return true;
}

BoardImage::~BoardImage() {
  // The watch goes first: once unmapped, the addresses may be another's.
  watch_.reset();
  munmap(base_, linux::IMAGE_SIZE);
  wake_watch_.reset();
  if (wake_page_ != nullptr) munmap(wake_page_, linux::WAKE_PAGE_BYTES);
  close(fd_);
}

bool BoardImage::WipeCutSignature() {
  struct stat st {};
  off_t at = window_at_ + board::SIGNATURE;
  if (fstat(fd_, &st) != 0 || st.st_size <= at) return false;
  const uint8_t wiped[board::SIGNATURE_LENGTH] = {};
  auto length = static_cast<std::size_t>(
      std::min<off_t>(board::SIGNATURE_LENGTH, st.st_size - at));
  return pwrite(fd_, wiped, length, at) == static_cast<ssize_t>(length);
}

}  // namespace qxfax::emulator
