// DOS files held in memory, with the failures a disk can give: a file that
// will not be created, reads that fail, writes that fail, a disk that fills
// up. What a program reads is set up beforehand; what it writes is read back.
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

  std::map<std::string, Bytes> files;  // the disk: DOS name -> contents

  void Put(const std::string& dos_name, Bytes bytes) { files[dos_name] = std::move(bytes); }
  bool Has(const std::string& dos_name) const { return files.count(dos_name) != 0; }
  const Bytes& Get(const std::string& dos_name) const { return files.at(dos_name); }
  std::vector<std::string> Names() const;

  std::set<std::string> refuse_create;    // Create of these names fails
  std::set<std::string> refuse_read;      // every Read of these names fails
  std::optional<std::size_t> good_reads;  // Reads that succeed before every further one fails
  bool fail_writes = false;               // every Write gives -1
  std::optional<std::size_t> disk_room;   // bytes left on the disk; a write stores what fits
  std::set<std::string> refuse_close;     // Close of these names reports an error (the handle goes)

  std::vector<std::string> created;       // every Create asked for, refused ones too
  std::vector<std::size_t> read_sizes;    // sizes asked for by each Read, in order
  std::vector<std::size_t> write_sizes;   // and by each Write
  // Handles opened and not yet closed.
  std::size_t OpenCount() const { return open_.size(); }

  int Open(const char* dos_name) override;
  int Create(const char* dos_name) override;
  int32_t Read(int handle, std::span<uint8_t> into) override;
  int32_t Write(int handle, std::span<const uint8_t> from) override;
  int32_t Seek(int handle, int32_t offset) override;
  int Close(int handle) override;

 private:
  struct Handle {
    std::string name;
    std::size_t position;
  };
  std::map<int, Handle> open_;
  int next_handle_ = 5;  // not 0, so a program that mistakes 0 for "none" shows
};

// Returns length bytes of a pattern that does not repeat within a block.
std::vector<uint8_t> Pattern(std::size_t length, uint8_t seed = 0);

}  // namespace qxfax::test
