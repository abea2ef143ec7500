// DOS file services: open, create, read, write, seek, close; and the guard
// that closes a handle on every way out of a scope.
#pragma once

#include <cstdint>
#include <span>

namespace qxfax::platform {

// Names are DOS names ("\fax\config.fax", "recvfax.1"); the implementation
// maps them to host paths. Results are counts or -1, never exceptions, as the
// DOS services give them.
class Files {
 public:
  virtual ~Files() = default;

  // Opens an existing file for reading, untranslated; returns a handle >= 0,
  // or -1 when it cannot be opened.
  virtual int Open(const char* dos_name) = 0;
  // Creates a file, or cuts an existing one to length 0, for reading and
  // writing; returns a handle >= 0, or -1.
  virtual int Create(const char* dos_name) = 0;
  // Returns the number of bytes read (0 at the end of the file), or -1.
  virtual int32_t Read(int handle, std::span<uint8_t> into) = 0;
  // Returns the number of bytes written, which a full disk makes smaller than
  // asked, or -1.
  virtual int32_t Write(int handle, std::span<const uint8_t> from) = 0;
  // Sets the position from the start of the file; returns it, or -1.
  virtual int32_t Seek(int handle, int32_t offset) = 0;
  // Returns 0, or -1 when the handle was not open or the system reports an
  // error that shows only at the close (a full quota, a network file
  // system): what was written may not all be stored.
  virtual int Close(int handle) = 0;
};

// Holds one handle (or none, -1) and closes it when the scope ends, so that
// no early return can leave a file open. Where a failed close means lost data
// (a file written to), call Close and look at its result; every other way out
// closes quietly. Nothing is allocated and nothing is thrown: the DOS programs
// use it as they are.
class ScopedFile {
 public:
  ScopedFile(Files& files, int handle) : files_(files), handle_(handle) {}
  ~ScopedFile() { Close(); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;

  // Returns whether a handle is held.
  bool IsOpen() const { return handle_ >= 0; }
  // Returns the handle held, or -1.
  int Handle() const { return handle_; }

  // Returns what Files::Read returns, or -1 when no handle is held.
  int32_t Read(std::span<uint8_t> into) { return IsOpen() ? files_.Read(handle_, into) : -1; }
  // Returns what Files::Write returns, or -1 when no handle is held.
  int32_t Write(std::span<const uint8_t> from) {
    return IsOpen() ? files_.Write(handle_, from) : -1;
  }

  // Closes the handle now; returns 0, also when none was held, or -1 when
  // the close failed and what was written may not all be stored.
  int Close() {
    if (!IsOpen()) return 0;
    int result = files_.Close(handle_);
    handle_ = -1;
    return result < 0 ? -1 : 0;
  }
  // Closes the handle held, quietly, and takes handle (or -1) in its place;
  // returns whether the new one is open.
  bool Reset(int handle) {
    Close();
    handle_ = handle;
    return IsOpen();
  }

 private:
  Files& files_;
  int handle_;
};

}  // namespace qxfax::platform
