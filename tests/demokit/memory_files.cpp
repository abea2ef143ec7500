/*
 * Keeps DOS files as named byte vectors and imitates handle-based access to them. Open and Create
 * hand out an index into handles_; entries are never removed, so a number is not reused after
 * Close, and reads, writes and seeks on it then return -1. Handles on one name share its bytes but
 * keep their own positions.
 */
#include "tests/demokit/memory_files.h"

#include <algorithm>

namespace qxfax::test {

int MemoryFiles::Open(const char* dos_name) {
  if (files.count(dos_name) == 0) return -1;
  handles_.push_back({dos_name, 0, true});
  return static_cast<int>(handles_.size() - 1);
}

int MemoryFiles::Create(const char* dos_name) {
  created.push_back(dos_name);
  // The refusal comes after the attempt is recorded but before the clear, so an existing file
  // keeps its bytes.
  if (refuse_create.count(dos_name) != 0) return -1;
  files[dos_name].clear();
  handles_.push_back({dos_name, 0, true});
  return static_cast<int>(handles_.size() - 1);
}

int32_t MemoryFiles::Read(int handle, std::span<uint8_t> into) {
  if (handle < 0 || handle >= static_cast<int>(handles_.size()) || !handles_[handle].open) return -1;
  Handle& h = handles_[handle];
  if (refuse_read.count(h.name) != 0) return -1;
  const std::vector<uint8_t>& data = files[h.name];
  // Takes what is left, up to the buffer's size: a 10-byte file at position 8 gives a 4-byte
  // buffer 2 bytes. The inner min keeps the unsigned subtraction from wrapping.
  std::size_t n = std::min(into.size(), data.size() - std::min(h.position, data.size()));
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(h.position), n, into.begin());
  h.position += n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFiles::Write(int handle, std::span<const uint8_t> from) {
  if (handle < 0 || handle >= static_cast<int>(handles_.size()) || !handles_[handle].open) return -1;
  Handle& h = handles_[handle];
  // write_room is shared by all files: with 5 left, a write of 8 stores and returns 5, and the
  // next returns 0.
  auto n = static_cast<int32_t>(std::min<std::size_t>(from.size(), static_cast<std::size_t>(write_room)));
  write_room -= n;
  std::vector<uint8_t>& data = files[h.name];
  // The vector only grows here, so rewriting the middle of a file keeps its tail.
  data.resize(std::max(data.size(), h.position + n));
  std::copy_n(from.begin(), n, data.begin() + static_cast<std::ptrdiff_t>(h.position));
  h.position += static_cast<std::size_t>(n);
  return n;
}

int32_t MemoryFiles::Seek(int handle, int32_t offset) {
  if (handle < 0 || handle >= static_cast<int>(handles_.size()) || !handles_[handle].open) return -1;
  handles_[handle].position = static_cast<std::size_t>(offset);
  return offset;
}

void MemoryFiles::Close(int handle) {
  if (handle >= 0 && handle < static_cast<int>(handles_.size())) handles_[handle].open = false;
}

int MemoryFiles::OpenHandles() const {
  return static_cast<int>(std::count_if(handles_.begin(), handles_.end(),
                                        [](const Handle& h) { return h.open; }));
}

std::vector<uint8_t> Pattern(std::size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  // The i * 7 term alone repeats every 256 bytes; i / 251 breaks that, so with seed 1 byte 0 is 1
  // but byte 256 is 2.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

}  // namespace qxfax::test
