// DOS files held in memory for the faxcmd tests, with the failures a disk
// can give: a file that will not open or be created, a failing read, a
// failing write, and a disk that fills up.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qxfax::test {

class MemoryFiles final : public platform::Files {
 public:
  using Bytes = std::vector<uint8_t>;

  void Put(const std::string& dos_name, Bytes bytes) { files_[dos_name] = std::move(bytes); }
  bool Has(const std::string& dos_name) const { return files_.count(dos_name) != 0; }
  const Bytes& Get(const std::string& dos_name) const { return files_.at(dos_name); }
  std::vector<std::string> Names() const;

  std::set<std::string> refuse_create;  // Create of these names fails
  std::optional<std::size_t> good_reads; // Reads that succeed before every further one gives -1
  bool fail_writes = false;             // every Write gives -1
  std::optional<std::size_t> disk_room; // bytes left on the disk; a write stores what fits

  int Open(const char* dos_name) override;
  int Create(const char* dos_name) override;
  int32_t Read(int handle, std::span<uint8_t> into) override;
  int32_t Write(int handle, std::span<const uint8_t> from) override;
  int32_t Seek(int handle, int32_t offset) override;
  void Close(int handle) override;

  // Sizes asked for by each Read and Write, in order.
  std::vector<std::size_t> read_sizes;
  std::vector<std::size_t> write_sizes;
  // Handles opened and not yet closed.
  std::size_t OpenCount() const { return open_.size(); }

 private:
  struct Handle {
    std::string name;
    std::size_t position;
  };
  std::map<std::string, Bytes> files_;
  std::map<int, Handle> open_;
  int next_handle_ = 5;
};

}  // namespace qxfax::test
