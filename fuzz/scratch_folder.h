// A folder of one input's own under the system's temporary folder, for the
// targets whose routine reads and writes real files: made when the input
// starts and removed with all it holds when it ends, since libFuzzer ends
// its process without running the destructors of statics.
#pragma once

#include <string>

namespace qxfax::fuzz {

class ScratchFolder {
 public:
  // Makes the folder; the process stops when none can be made.
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Returns the folder's path.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qxfax::fuzz
