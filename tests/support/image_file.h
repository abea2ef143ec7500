// A memory image for tests that play the board's side themselves: the file
// made (or reused) at its full size and mapped whole, every address of it,
// where faxboard keeps its mapping to itself. The programs' side opens the
// same file with linux::OpenMemory.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/memory_image.h"

namespace qxfax::test {

// Returns the image at path mapped whole (mode 0600, sparse,
// linux::IMAGE_SIZE bytes), or nullptr with error set.
inline std::unique_ptr<linux::MappedMemory> CreateMemoryImage(const std::string& path,
                                                             std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot create memory image " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_size < static_cast<off_t>(linux::IMAGE_SIZE) &&
       ftruncate(fd, linux::IMAGE_SIZE) != 0)) {
    error = "cannot size memory image " + path;
    close(fd);
    return nullptr;
  }
  void* base = mmap(nullptr, linux::IMAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int saved = errno;
  close(fd);
  if (base == MAP_FAILED) {
    error = "cannot map memory image " + path + ": " + std::strerror(saved);
    return nullptr;
  }
  return std::make_unique<linux::MappedMemory>(static_cast<uint8_t*>(base), 0, linux::IMAGE_SIZE,
                                              linux::IMAGE_SIZE);
}

}  // namespace qxfax::test
