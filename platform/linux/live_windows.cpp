/*
 * Guards the board windows of a memory image: an access that touches them goes through only while
 * another open file holds a lock on each window touched. Every access is first turned into a range
 * of window indexes, and each window's lock answer is cached for a short time by the given clock.
 * Without the lock, reads give all ones and writes are dropped. Writes that pass mark their
 * windows in a set, which TakeWritten hands over and clears.
 */
#include "platform/linux/live_windows.h"

#include <fcntl.h>

#include <chrono>
#include <optional>

namespace qxfax::linux {

LiveWindows::LiveWindows(platform::PhysicalMemory& image, int lock_file, Clock clock)
    : image_(image), lock_file_(lock_file), clock_(std::move(clock)) {}

int64_t LiveWindows::SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool LiveWindows::Locked(uint32_t start, uint32_t length) const {
  // Our own descriptor holds no lock, so any lock it is told of is another
  // open file's: faxboard's, while it lives. A write lock asked about
  // conflicts with every kind there is.
  struct flock probe {};
  // The braces above also zero l_pid, which the F_OFD commands require.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(start);
  probe.l_len = static_cast<off_t>(length);
  // A file system that cannot tell serves no board either: faxboard cannot
  // claim a window there.
  if (fcntl(lock_file_, F_OFD_GETLK, &probe) != 0) return false;
  return probe.l_type != F_UNLCK;
}

// Asks about the whole range in one probe and bypasses the cache, so one locked window is enough
// and the answer is fresh.
bool LiveWindows::AnyHeld() const { return Locked(WINDOWS_START, WINDOWS_END - WINDOWS_START); }

bool LiveWindows::WindowHeld(std::size_t index, int64_t now_ns) {
  Window& window = windows_[index];
  // The kernel is asked again only once the answer is LOCK_CHECK_NS old, which spares a system
  // call per byte; a lock taken or dropped in between shows after that time.
  if (!window.checked || now_ns - window.checked_at_ns >= LOCK_CHECK_NS) {
    window.held = Locked(WINDOWS_START + static_cast<uint32_t>(index) * WINDOW_BYTES, WINDOW_BYTES);
    window.checked = true;
    window.checked_at_ns = now_ns;
  }
  return window.held;
}

std::optional<LiveWindows::Span> LiveWindows::Touched(uint16_t segment, uint16_t offset,
                                                     std::size_t length) {
  uint32_t first = platform::PhysicalAddress(segment, offset);
  // A length of 0 counts as one byte, so that last never falls below first.
  uint32_t last = first + static_cast<uint32_t>(length == 0 ? 0 : length - 1);
  if (last < WINDOWS_START || first >= WINDOWS_END) return std::nullopt;
  // The range overlaps the windows by now; clipping it keeps the subtractions below from wrapping
  // and the indexes within the arrays.
  if (first < WINDOWS_START) first = WINDOWS_START;
  if (last >= WINDOWS_END) last = WINDOWS_END - 1;
  return Span{(first - WINDOWS_START) / WINDOW_BYTES, (last - WINDOWS_START) / WINDOW_BYTES};
}

bool LiveWindows::Alive(uint16_t segment, uint16_t offset, std::size_t length) {
  std::optional<Span> touched = Touched(segment, offset, length);
  if (!touched) return true;  // the image's own affair
  int64_t now_ns = clock_();
  // A word that starts on the last byte of window 0 touches windows 0 and 1, and both must be
  // held. One clock reading serves them all.
  for (std::size_t index = touched->first; index <= touched->last; ++index) {
    if (!WindowHeld(index, now_ns)) return false;
  }
  return true;
}

void LiveWindows::NoteWritten(uint16_t segment, uint16_t offset, std::size_t length) {
  std::optional<Span> touched = Touched(segment, offset, length);
  if (!touched) return;
  for (std::size_t index = touched->first; index <= touched->last; ++index) written_.set(index);
}

// Each mark is handed over once: a window shows up again only after another write to it.
std::bitset<LiveWindows::WINDOW_COUNT> LiveWindows::TakeWritten() {
  auto written = written_;
  written_.reset();
  return written;
}

uint8_t LiveWindows::ReadByte(uint16_t segment, uint16_t offset) {
  return Alive(segment, offset, 1) ? image_.ReadByte(segment, offset) : 0xFF;
}

void LiveWindows::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  if (!Alive(segment, offset, 1)) return;
  image_.WriteByte(segment, offset, value);
  NoteWritten(segment, offset, 1);
}

uint16_t LiveWindows::ReadWord(uint16_t segment, uint16_t offset) {
  return Alive(segment, offset, 2) ? image_.ReadWord(segment, offset) : 0xFFFF;
}

void LiveWindows::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  // A word across two windows is written whole or not at all.
  if (!Alive(segment, offset, 2)) return;
  image_.WriteWord(segment, offset, value);
  NoteWritten(segment, offset, 2);
}

void LiveWindows::CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) {
  if (!Alive(segment, offset, from.size())) return;
  image_.CopyIn(segment, offset, from);
  NoteWritten(segment, offset, from.size());
}

void LiveWindows::CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) {
  if (Alive(segment, offset, into.size())) {
    image_.CopyOut(segment, offset, into);
    return;
  }
  // One window without its lock blanks the whole buffer, including bytes from windows that are
  // held.
  for (uint8_t& byte : into) byte = 0xFF;
}

std::span<uint8_t> LiveWindows::Direct(uint16_t segment, uint16_t offset, std::size_t length) {
  if (!Alive(segment, offset, length)) return {};
  std::span<uint8_t> stretch = image_.Direct(segment, offset, length);
  // Stores through the span do not come back through this class, so the whole stretch counts as
  // written when it is handed out, even if the caller only reads it.
  if (!stretch.empty()) NoteWritten(segment, offset, length);
  return stretch;
}

}  // namespace qxfax::linux
