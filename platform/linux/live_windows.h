// Only a window some live process serves is a board: faxboard holds a lock
// on its window's bytes of the image for as long as it runs, and a board
// that died, even by SIGKILL, leaves its signature in the image but no lock.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/memory.h"

namespace qxfax::linux {

// Where boards can be, in windows of 2048 bytes on 2048-byte boundaries.
constexpr uint32_t WINDOWS_START = 0x80000;
constexpr uint32_t WINDOWS_END = 0xF0000;
constexpr uint32_t WINDOW_BYTES = 2048;

// A window's lock is looked at on the first access to it (the search for the
// board) and again once this long has passed, at the next access: about once
// a second while a program waits, never on every poll.
constexpr int64_t LOCK_CHECK_NS = 1'000'000'000;

// Physical memory over an image whose windows are alive only while a lock on
// their bytes is held. A window nobody holds reads as an empty bus (0xFF,
// writes dropped, no direct stretch), as a board gone from the bus does.
// Addresses outside the windows go to the image as they are.
class LiveWindows final : public platform::PhysicalMemory {
 public:
  // Returns the time in nanoseconds on a clock that never goes back.
  using Clock = std::function<int64_t()>;

  // image is the mapped memory, lock_file a descriptor of the same file;
  // both must outlive this object.
  LiveWindows(platform::PhysicalMemory& image, int lock_file, Clock clock = SteadyNanoseconds);

  // Returns whether anyone holds a lock on any window of the image now.
  bool AnyHeld() const;

  uint8_t ReadByte(uint16_t segment, uint16_t offset) override;
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override;
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) override;
  void CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) override;
  std::span<uint8_t> Direct(uint16_t segment, uint16_t offset, std::size_t length) override;

  static int64_t SteadyNanoseconds();

  static constexpr std::size_t WINDOW_COUNT = (WINDOWS_END - WINDOWS_START) / WINDOW_BYTES;

  // Returns the windows written to since the last call (a bit for each,
  // window 0 at segment 8000), and forgets them: what the idle service
  // wakes the boards of. A direct stretch counts as written, since the
  // program may write through it.
  std::bitset<WINDOW_COUNT> TakeWritten();

 private:

  struct Window {
    bool checked = false;
    int64_t checked_at_ns = 0;
    bool held = false;
  };

  struct Span {
    std::size_t first;
    std::size_t last;
  };
  // Returns the windows a stretch touches, first to last, or nullopt when
  // it touches none.
  static std::optional<Span> Touched(uint16_t segment, uint16_t offset, std::size_t length);
  // Returns whether every window the stretch touches is held.
  bool Alive(uint16_t segment, uint16_t offset, std::size_t length);
  bool WindowHeld(std::size_t index, int64_t now_ns);
  void NoteWritten(uint16_t segment, uint16_t offset, std::size_t length);
  // Returns whether a lock of another open file is held on [start, start + length).
  bool Locked(uint32_t start, uint32_t length) const;

  platform::PhysicalMemory& image_;
  int lock_file_;
  Clock clock_;
  std::array<Window, WINDOW_COUNT> windows_{};
  std::bitset<WINDOW_COUNT> written_;
};

}  // namespace qxfax::linux
