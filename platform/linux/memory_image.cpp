/*
 * Maps the board range of an image file or of /dev/mem and serves reads, writes and copies by
 * segment and offset from that mapping. OpenMemory vets the folder of a default path, opens and
 * sizes the file, then builds a MappedMemory that owns the mapping and, for an image, the
 * descriptor too. An access becomes a physical address, is tested against the current reach, which
 * shrinks once the file is found cut short, and only then touches the mapping.
 */
#include "platform/linux/memory_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/file_io.h"
#include "platform/linux/paths.h"

namespace qxfax::linux {

namespace {

std::string DefaultDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty variable counts as unset; otherwise the folder would become /qxfax at the root. The
  // user id in the fallback name keeps users who share /tmp apart.
  if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/qxfax";
  return "/tmp/qxfax-" + std::to_string(getuid());
}

// The default image lives in a directory of our own; only there do we insist
// on ownership and mode, since a path the user named is the user's business.
bool IsDefaultPath(const std::string& path) { return path == DefaultDirectory() + "/memory"; }

}  // namespace

ImagePath MemoryImagePath() {
  const char* configured = std::getenv("QXFAX_MEMORY");
  if (configured != nullptr && *configured != '\0') return {configured, false};
  return {DefaultDirectory() + "/memory", true};
}

bool CheckPrivateDirectory(const std::string& dir, std::string& error) {
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link and the symlink test below could
  // never match.
  if (lstat(dir.c_str(), &st) != 0) {
    error = Errno(dir);
  } else if (S_ISLNK(st.st_mode)) {
    error = dir + " is a symbolic link; refusing to use it";
  } else if (!S_ISDIR(st.st_mode)) {
    error = dir + " is not a directory";
  } else if (st.st_uid != getuid()) {
    // The mask takes the group and other bits: 0750 & 077 leaves 050 and is refused, 0700 leaves 0
    // and passes.
    error = dir + " belongs to another user; refusing to use it";
  } else if ((st.st_mode & 077) != 0) {
    error = dir + " is open to other users (mode must be 0700)";
  } else {
    return true;
  }
  return false;
}

bool EnsurePrivateDirectory(const std::string& dir, std::string& error) {
  // EEXIST is no failure here, since what already stands at that name is judged by the check
  // below. Only the last folder is created, so its parent must exist.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Errno("cannot create " + dir);
    return false;
  }
  return CheckPrivateDirectory(dir, error);
}

MappedMemory::MappedMemory(uint8_t* base, uint32_t first, uint32_t end, std::size_t map_length)
    : base_(base), first_(first), end_(end), map_length_(map_length) {}

MappedMemory::~MappedMemory() {
  // The watch goes first: once unmapped, the addresses may be another's.
  cut_.reset();
  // The length is that of the original mapping, even when a cut has since lowered Reach.
  munmap(base_, map_length_);
  if (file_ >= 0) close(file_);
}

bool MappedMemory::WatchForCut(std::string& error) {
  // A second call keeps the watch already set and succeeds.
  if (!cut_) cut_ = CutWatch::Set(base_, end_ - first_, nullptr, error);
  return cut_ != nullptr;
}

uint32_t MappedMemory::Reach() const {
  if (!cut_) return end_;
  std::size_t backed = cut_->Backed();
  // Backed counts bytes from base_, so with first_ at 0x80000 a count of 0x3000 puts the end at
  // 0x83000.
  return backed < end_ - first_ ? first_ + static_cast<uint32_t>(backed) : end_;
}

uint8_t MappedMemory::ReadByte(uint16_t segment, uint16_t offset) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  if (!Covers(address, 1)) return 0xFF;
  return std::atomic_ref<uint8_t>(base_[address - first_]).load(std::memory_order_acquire);
}

void MappedMemory::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  if (!Covers(address, 1)) return;
  std::atomic_ref<uint8_t>(base_[address - first_]).store(value, std::memory_order_release);
}

uint16_t MappedMemory::ReadWord(uint16_t segment, uint16_t offset) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  // Segment * 16 is even, so an odd address means an odd offset. Offset 0xFFFF therefore lands
  // here, and its high byte comes from offset 0 of the same segment. A word half out of reach gets
  // 0xFF for the missing half.
  if (address % 2 != 0 || !Covers(address, 2)) {
    return static_cast<uint16_t>(ReadByte(segment, offset) |
                                 ReadByte(segment, static_cast<uint16_t>(offset + 1)) << 8);
  }
  auto* word = reinterpret_cast<uint16_t*>(base_ + (address - first_));
  return std::atomic_ref<uint16_t>(*word).load(std::memory_order_acquire);
}

void MappedMemory::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  // Split writes are two separate stores, low byte first, so a reader may see one without the
  // other; only a covered word at an even address is stored in one piece.
  if (address % 2 != 0 || !Covers(address, 2)) {
    WriteByte(segment, offset, static_cast<uint8_t>(value));
    WriteByte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
    return;
  }
  // atomic_ref needs an aligned word: the mapping starts on a page boundary at an even physical
  // address, so an even address gives an even pointer.
  auto* word = reinterpret_cast<uint16_t*>(base_ + (address - first_));
  std::atomic_ref<uint16_t>(*word).store(value, std::memory_order_release);
}

void MappedMemory::CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  if (Covers(address, from.size())) {
    std::memcpy(base_ + (address - first_), from.data(), from.size());
    // The copy itself is not atomic; the fence keeps it ahead of later atomic stores, such as the
    // byte that announces the data.
    std::atomic_thread_fence(std::memory_order_release);
    return;
  }
  for (std::size_t i = 0; i < from.size(); ++i) {
    WriteByte(segment, static_cast<uint16_t>(offset + i), from[i]);
  }
}

void MappedMemory::CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  if (Covers(address, into.size())) {
    // Placed before the copy, the fence keeps these reads behind the atomic load that showed the
    // data was ready.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::memcpy(into.data(), base_ + (address - first_), into.size());
    return;
  }
  for (std::size_t i = 0; i < into.size(); ++i) {
    into[i] = ReadByte(segment, static_cast<uint16_t>(offset + i));
  }
}

std::span<uint8_t> MappedMemory::Direct(uint16_t segment, uint16_t offset, std::size_t length) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  if (!Covers(address, length)) return {};
  return {base_ + (address - first_), length};
}

void EmptyBus::CopyOut(uint16_t, uint16_t, std::span<uint8_t> into) {
  for (auto& byte : into) byte = 0xFF;
}

std::unique_ptr<MappedMemory> OpenMemory(const std::string& path, std::string& error) {
  // The comparison is by text, so a configured path spelled exactly like the default is checked
  // too.
  if (IsDefaultPath(path)) {
    std::string problem;
    if (!CheckPrivateDirectory(FolderOf(path), problem)) {
      error = "no memory image at " + path + " (" + problem + "); is faxboard running?";
      return nullptr;
    }
  }
  // O_NOFOLLOW refuses a symlink only as the last part of the path; links in earlier folders are
  // still followed.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_SYNC);
  if (fd < 0) {
    if (errno == ENOENT && path == "/dev/mem") {
      error = "this machine has no /dev/mem: a real board cannot be reached here";
    } else if (errno == ENOENT) {
      error = "no memory image at " + path + "; is faxboard running?";
    } else if (path == "/dev/mem" && (errno == EPERM || errno == EACCES)) {
      error = Errno("the kernel refuses /dev/mem (needs root with CAP_SYS_RAWIO, no lockdown)");
    } else {
      error = Errno("cannot open memory " + path);
    }
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = Errno(path);
    close(fd);
    return nullptr;
  }
  uint32_t end = BOARD_MEMORY_END;
  if (S_ISREG(st.st_mode)) {
    // Mapping past the end of a file would fault on access: cover only what
    // the image holds and let the rest read as an empty bus.
    if (st.st_size <= static_cast<off_t>(BOARD_MEMORY_START)) {
      error = "memory image " + path + " is too small to hold a board";
      close(fd);
      return nullptr;
    }
    // The end is rounded down to a 4096-byte page: a size of 0x9A345 gives 0x9A000. A full
    // 0x100000 image keeps 0xF0000.
    if (st.st_size < static_cast<off_t>(end)) end = static_cast<uint32_t>(st.st_size) & ~0xFFFu;
  } else if (!S_ISCHR(st.st_mode)) {
    error = path + " is neither a memory image file nor a memory device";
    close(fd);
    return nullptr;
  }
  std::size_t length = end - BOARD_MEMORY_START;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, BOARD_MEMORY_START);
  // close may change errno, so the value from mmap is kept and put back before the message is
  // built.
  int saved = errno;
  if (base == MAP_FAILED) {
    close(fd);
    errno = saved;
    error = path == "/dev/mem"
                ? Errno("the kernel refuses to map /dev/mem (CONFIG_STRICT_DEVMEM or lockdown)")
                : Errno("cannot map memory image " + path);
    return nullptr;
  }
  auto memory = std::make_unique<MappedMemory>(static_cast<uint8_t*>(base), BOARD_MEMORY_START,
                                               end, length);
  if (S_ISREG(st.st_mode)) {
    // An image is a file anyone with access may cut short while we run; its
    // descriptor stays with us for the locks that tell which boards live.
    std::string why;
    if (!memory->WatchForCut(why)) {
      error = "cannot guard memory image " + path + " against being cut short: " + why;
      // The descriptor has not been handed over yet, so it is closed here, while the destructor of
      // memory undoes the mapping.
      close(fd);
      return nullptr;
    }
    memory->KeepFile(fd);
  } else {
    // A mapping outlives its descriptor. File() stays -1, which ProgramMemory::Open takes as the
    // sign of a real board.
    close(fd);
  }
  return memory;
}

}  // namespace qxfax::linux
