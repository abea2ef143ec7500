// The files the pages go into. Every file is written under a temporary name
// in the folder it is to end up in, ".<name>.<six letters>.part", and takes
// its own name only once it is whole and on the disk: a final name never
// shows half a file, and a failure takes away only temporary files.
//
// Made one of two ways. In the board's outbox (PRIVATE_NEW) every file is
// new and private: the temporary file is created with O_EXCL and
// O_NOFOLLOW, mode 0600, and it takes its name without replacing anything
// (renameat2 RENAME_NOREPLACE, or link and unlink), so that nothing already
// there is followed or written over. A user's own files (REPLACE) replace
// their namesakes; a name that is a symbolic link to a regular file has its
// target replaced, beside the target; a character device or a pipe (a
// terminal, /dev/null, a FIFO) is written through once the file is whole,
// never replaced; a directory or anything else is refused.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace qxfax::pages {

enum class OutputMode { PRIVATE_NEW, REPLACE };

// The ending of every temporary name; each also begins with ".".
constexpr std::string_view PARTIAL_SUFFIX = ".part";

// Returns whether name (a file's name, without its folder) is one an
// OutputFile writes under before the file is whole: what a crash leaves.
bool IsPartialName(std::string_view name);

// A file as the system knows it, for telling whether two names are one.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
};

// How a file for a name is to be written.
struct OutputTarget {
  enum class Kind {
    NEW,      // nothing has the name: created without replacing anything
    REPLACE,  // a regular file of that name (or a link's target) is replaced
    THROUGH,  // a device or a pipe: the whole file is copied into it
  };
  std::string name;  // as the caller gave it, for messages
  std::string path;  // where it goes: name, or the target of the link name is
  Kind kind = Kind::NEW;
};

// Returns how a file for name is to be written in mode, or nothing, with
// why in error, when no file may be written there: in PRIVATE_NEW anything
// that has the name; in REPLACE a directory, a block device, a socket, a
// link to none of the files that may be written, and, for either mode, the
// file keep (the document being set) under any name.
std::optional<OutputTarget> PlanOutput(const std::string& name, OutputMode mode,
                                       const std::optional<FileId>& keep, std::string& error);

// A file being written: a descriptor on its temporary file, and where it is
// to end up.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file for target: under a temporary name beside its path, or,
  // for a file written through, as an unnamed file in $TMPDIR (/tmp).
  // Returns false, with why in error, when it cannot be made.
  bool Create(const OutputTarget& target, OutputMode mode, std::string& error);
  // Starts a file that is written through to fd (standard output, say),
  // which stays open and the caller's; name is for messages. Returns false,
  // with why in error, when no temporary file can be made.
  bool CreateThrough(int fd, const std::string& name, std::string& error);

  // The descriptor of the temporary file; it stays this file's.
  int Fd() const { return fd_; }
  const std::string& Name() const { return target_.name; }

  // Puts what was written on the disk and closes the temporary file (one
  // written through stays open until Place). Returns false, with the step
  // and the system's reason in error, when either fails.
  bool Finish(std::string& error);
  // For one of many files written at once (a preview a page): starts
  // putting what was written on the disk and closes the temporary file,
  // so that no descriptor is held a file; Finish then waits for it. The
  // files' data goes out together and one journal commit covers them all,
  // where a Finish each would wait for a commit each. Returns false, with
  // the step and the system's reason in error, when a step fails. A file
  // written through is left open, for Finish.
  bool Written(std::string& error);
  // Gives the finished file its name, or copies it through. Returns false,
  // with why in error, when it cannot; in PRIVATE_NEW a name taken in the
  // meantime is such a failure.
  bool Place(std::string& error);
  // Finish and Place. Returns false, with why in error, when either fails.
  bool Commit(std::string& error) { return Finish(error) && Place(error); }
  // Takes away what this file made: its temporary file, and its final name
  // when Place created it new. A name that was there before stays.
  void Discard();

 private:
  void Reset();

  OutputTarget target_;
  OutputMode mode_ = OutputMode::REPLACE;
  std::string temporary_;  // the temporary file's path; empty: unnamed, or none
  int fd_ = -1;
  int through_fd_ = -1;    // CreateThrough's descriptor, not ours to close
  bool finished_ = false;
  bool written_ = false;   // Written closed it; not yet known to be on the disk
  dev_t device_ = 0;       // the temporary file, to know it again by its name
  ino_t inode_ = 0;
  bool placed_ = false;
  bool created_ = false;   // Place made the final name; it was not there before
};

}  // namespace qxfax::pages
