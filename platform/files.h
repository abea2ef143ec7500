// DOS file services: open, create, read, write, seek, close.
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

}  // namespace qxfax::platform
