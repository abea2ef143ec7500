// Physical memory on Linux: a memory image file, whose byte at offset A
// stands for physical address A, or /dev/mem for a real board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/linux/cut_watch.h"
#include "platform/memory.h"

namespace qxfax::linux {

// The stretch of physical memory the programs may reach: where boards live.
constexpr uint32_t BOARD_MEMORY_START = 0x80000;
constexpr uint32_t BOARD_MEMORY_END = 0xF0000;
// Size of the image faxboard creates: the whole real-mode address space.
constexpr std::size_t IMAGE_SIZE = 0x100000;

// Where the memory image is, and whether it is the default one, which lives
// in a folder of ours rather than one the user named.
struct ImagePath {
  std::string path;
  bool is_default = false;
};

// Returns QXFAX_MEMORY, or, when it is unset or empty, the default:
// $XDG_RUNTIME_DIR/qxfax/memory, or /tmp/qxfax-<uid>/memory when that
// variable is unset.
ImagePath MemoryImagePath();

// Checks that dir is a real directory (not a symlink) owned by this user
// with no access for group or others. Returns whether it is; when not,
// error says what is wrong.
bool CheckPrivateDirectory(const std::string& dir, std::string& error);

// Creates dir with mode 0700 when it is missing, then checks it as above.
// Returns whether it is private; when not, error says why.
bool EnsurePrivateDirectory(const std::string& dir, std::string& error);

// Memory over a mapped stretch [first, end) of physical addresses; every
// address outside reads 0xFF and drops writes, as an empty bus does.
class MappedMemory final : public platform::PhysicalMemory {
 public:
  MappedMemory(uint8_t* base, uint32_t first, uint32_t end, std::size_t map_length);
  ~MappedMemory() override;
  MappedMemory(const MappedMemory&) = delete;
  MappedMemory& operator=(const MappedMemory&) = delete;

  uint8_t ReadByte(uint16_t segment, uint16_t offset) override;
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override;
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) override;
  void CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) override;
  std::span<uint8_t> Direct(uint16_t segment, uint16_t offset, std::size_t length) override;

  // Watches the mapping for a file cut short under it (another process's
  // truncate): from the first touch of a page it no longer backs, all from
  // that page on reads as an empty bus, and no touch ends the program.
  // Returns whether the watch is set; when not, error says why.
  bool WatchForCut(std::string& error);
  // Keeps fd, the mapped file, open with the memory and closes it with it.
  void KeepFile(int fd) { file_ = fd; }
  // Returns the mapped file kept open, or -1.
  int File() const { return file_; }

 private:
  // The end of what answers: the mapping's end, or where the file was found
  // cut short.
  uint32_t Reach() const;
  bool Covers(uint32_t address, std::size_t length) const {
    uint32_t reach = Reach();
    return address >= first_ && address <= reach && length <= reach - address;
  }

  uint8_t* base_;
  uint32_t first_;
  uint32_t end_;
  std::size_t map_length_;
  std::unique_ptr<CutWatch> cut_;
  int file_ = -1;
};

// Memory where nothing answers: every byte reads 0xFF. A program given this
// finds no board and touches nothing.
class EmptyBus final : public platform::PhysicalMemory {
 public:
  uint8_t ReadByte(uint16_t, uint16_t) override { return 0xFF; }
  void WriteByte(uint16_t, uint16_t, uint8_t) override {}
  uint16_t ReadWord(uint16_t, uint16_t) override { return 0xFFFF; }
  void WriteWord(uint16_t, uint16_t, uint16_t) override {}
  void CopyIn(uint16_t, uint16_t, std::span<const uint8_t>) override {}
  void CopyOut(uint16_t, uint16_t, std::span<uint8_t> into) override;
  std::span<uint8_t> Direct(uint16_t, uint16_t, std::size_t) override { return {}; }
};

// Opens the memory at path for the programs: an image file, mapped shared
// over BOARD_MEMORY_START..BOARD_MEMORY_END (or as much of it as the file
// holds), watched for a cut and kept open (File()), or /dev/mem, mapped
// with O_SYNC. Returns nullptr and sets error to one line saying what and
// where when that cannot be done.
std::unique_ptr<MappedMemory> OpenMemory(const std::string& path, std::string& error);

}  // namespace qxfax::linux
