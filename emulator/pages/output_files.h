// The files the pages go into, made one of two ways. In the board's outbox
// every file is new and private: created with O_EXCL and O_NOFOLLOW, mode
// 0600, so that nothing already there is followed or written over. For a
// user's own files (faxrender) the TIFF replaces its namesake only once it
// is whole, and the PNGs are written over as any tool would.
#pragma once

#include <string>

namespace qxfax::pages {

enum class OutputMode { PRIVATE_NEW, REPLACE };

// A file being written: a descriptor, and where it is to end up.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file for path. Returns false, with why in error, when it
  // cannot be made.
  bool Create(const std::string& path, OutputMode mode, bool whole_or_nothing, std::string& error);
  // The descriptor; Release hands it over to whoever closes it.
  int Fd() const { return fd_; }
  int Release();
  // Puts the finished file in its place. Returns false, with why in error,
  // when it cannot.
  bool Commit(std::string& error);
  // Takes away what was written, when the pages failed.
  void Discard();

 private:
  std::string path_;     // where the file is to end up
  std::string written_;  // where it is being written: path_, or a file beside it
  int fd_ = -1;
  bool placed_ = false;
};

}  // namespace qxfax::pages
