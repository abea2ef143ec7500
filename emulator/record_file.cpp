#include "emulator/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "emulator/record_json.h"

namespace qxfax::emulator {

namespace {

// What the board is sent is the user's own mail: for nobody else to read.
constexpr mode_t FILE_MODE = 0600;

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

bool ReplaceRecord(const std::string& path, const std::string& text, const WriteBytes& write,
                   std::string& error) {
  std::string temporary = path + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                FILE_MODE);
  int why = 0;
  if (fd >= 0) {
    bool ok = linux::WriteAll(fd, text.data(), text.size(), write);
    if (!ok) why = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      why = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (ok) why = errno;
    unlink(temporary.c_str());
  } else {
    why = errno;
  }

  // In place: the record's own blocks take the new text when it fits them.
  int record = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (record >= 0) {
    bool ok = lseek(record, 0, SEEK_SET) == 0 &&
              linux::WriteAll(record, text.data(), text.size(), write) &&
              ftruncate(record, static_cast<off_t>(text.size())) == 0;
    close(record);
    if (ok) return true;
  }
  error = Reason(why);
  return false;
}

bool AppendToRecord(int fd, const std::string& lines, const WriteBytes& write,
                    std::string& error) {
  if (!linux::WriteAll(fd, lines.data(), lines.size(), write)) {
    error = Reason(errno);
    return false;
  }
  // The lines are in the record; a twin that cannot follow them keeps the
  // facts it had, which the record still holds above them.
  std::string twin_error;
  WriteRecordJsonOf(fd, write, twin_error);
  return true;
}

std::string RecordTime() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(ms / 1000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d UTC", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

}  // namespace qxfax::emulator
