// DOS files held in memory, for the demonstration's tests: what the program
// reads is set up beforehand, what it writes is read back afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qxfax::test {

class MemoryFiles final : public platform::Files {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> refuse_create;     // names whose create fails
  std::set<std::string> refuse_read;       // names whose reads fail
  int32_t write_room = INT32_MAX;          // bytes the disk takes in all
  std::vector<std::string> created;        // every create, in order

  int Open(const char* dos_name) override;
  int Create(const char* dos_name) override;
  int32_t Read(int handle, std::span<uint8_t> into) override;
  int32_t Write(int handle, std::span<const uint8_t> from) override;
  int32_t Seek(int handle, int32_t offset) override;
  void Close(int handle) override;

  int OpenHandles() const;

 private:
  struct Handle {
    std::string name;
    std::size_t position;
    bool open;
  };
  std::vector<Handle> handles_;
};

std::vector<uint8_t> Pattern(std::size_t length, uint8_t seed);

}  // namespace qxfax::test
