/*
 * Serves file calls from a map of names to bytes, with a table that gives each open handle a name
 * and a position. Handles on the same name share its contents but move separately. The failure
 * settings are looked up at each call, so a test can change them in the middle of a run.
 */
#include "tests/support/memory_files.h"

#include <algorithm>

namespace qxfax::test {

std::vector<std::string> MemoryFiles::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

int MemoryFiles::Open(const char* dos_name) {
  if (!Has(dos_name)) return -1;
  open_[next_handle_] = {dos_name, 0};
  // Numbers only go up, so a closed handle is not given out again and later calls on it fail.
  return next_handle_++;
}

int MemoryFiles::Create(const char* dos_name) {
  created.push_back(dos_name);
  if (refuse_create.count(dos_name) != 0) return -1;
  files[dos_name].clear();
  open_[next_handle_] = {dos_name, 0};
  return next_handle_++;
}

int32_t MemoryFiles::Read(int handle, std::span<uint8_t> into) {
  read_sizes.push_back(into.size());
  auto it = open_.find(handle);
  if (it == open_.end() || refuse_read.count(it->second.name) != 0) return -1;
  // Unset means no limit. With 2, two reads go through and the third gives -1; a read at the end
  // of the file uses one up too.
  if (good_reads) {
    if (*good_reads == 0) return -1;
    --*good_reads;
  }
  const Bytes& bytes = files[it->second.name];
  // Seek may have gone past the end, or Create may have emptied the file under an open handle.
  // With 10 bytes and position 15, this reads 0 bytes and puts the position back to 10.
  std::size_t at = std::min(it->second.position, bytes.size());
  std::size_t n = std::min(into.size(), bytes.size() - at);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
  it->second.position = at + n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFiles::Write(int handle, std::span<const uint8_t> from) {
  write_sizes.push_back(from.size());
  auto it = open_.find(handle);
  if (it == open_.end() || fail_writes) return -1;
  std::size_t n = from.size();
  // With 100 bytes of room, a write of 150 stores and returns 100, and the next returns 0, not -1.
  // Overwriting existing bytes uses up room as well.
  if (disk_room) {
    n = std::min(n, *disk_room);
    *disk_room -= n;
  }
  Bytes& bytes = files[it->second.name];
  // After a seek past the end, the gap is filled with zeros.
  if (bytes.size() < it->second.position + n) bytes.resize(it->second.position + n);
  std::copy_n(from.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(it->second.position));
  it->second.position += n;
  return static_cast<int32_t>(n);
}

int32_t MemoryFiles::Seek(int handle, int32_t offset) {
  auto it = open_.find(handle);
  if (it == open_.end() || offset < 0) return -1;
  it->second.position = static_cast<std::size_t>(offset);
  return offset;
}

int MemoryFiles::Close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return -1;
  bool refused = refuse_close.count(it->second.name) != 0;
  open_.erase(it);
  return refused ? -1 : 0;
}

std::vector<uint8_t> Pattern(std::size_t length, uint8_t seed) {
  std::vector<uint8_t> bytes(length);
  // The i * 7 part alone would repeat every 256 bytes; i / 251 shifts it. With seed 0, byte 0 is 0
  // but byte 256 is 1792 + 1, which is 1 in a byte.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

}  // namespace qxfax::test
