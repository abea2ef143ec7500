/*
 * Creates a private folder with mkdtemp and deletes the whole tree on destruction, ignoring
 * errors.
 */
#include "fuzz/scratch_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qxfax::fuzz {

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxfax-fuzz-XXXXXX";
  // mkdtemp replaces the X's inside path_ itself, so path_ then holds the real name.
  if (mkdtemp(path_.data()) == nullptr) {
    std::perror("qxfax fuzz: no scratch folder");
    std::abort();
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace qxfax::fuzz
