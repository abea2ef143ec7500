#include "emulator/inbox.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "emulator/record_file.h"
#include "platform/linux/memory_image.h"

namespace qxfax::emulator {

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

std::optional<Inbox> Inbox::Prepare(std::string dir, std::string& error) {
  if (!linux::EnsurePrivateDirectory(dir, error)) {
    error = "the inbox: " + error;
    return std::nullopt;
  }
  return Inbox(std::move(dir));
}

std::optional<std::string> Inbox::NewCall(std::string& error) const {
  // mkdir fails on any name that is there, folder or not, so two boards
  // sharing an inbox take different numbers, and a record left without its
  // folder keeps its number too.
  for (unsigned n = 1; n < 1000000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/call-%04u", n);
    std::string path = dir_ + name;
    struct stat st {};
    if (lstat((path + ".txt").c_str(), &st) == 0) continue;
    if (mkdir(path.c_str(), 0700) == 0) return path;
    if (errno != EEXIST) {
      error = "cannot make " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
  error = "the inbox " + dir_ + " is full";
  return std::nullopt;
}

bool Inbox::MakePrivate(const std::string& call_dir) {
  DIR* folder = opendir(call_dir.c_str());
  if (folder == nullptr) return false;
  bool all = true;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::string path = call_dir + "/" + entry->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || chmod(path.c_str(), 0600) != 0) {
      all = false;
    }
  }
  closedir(folder);
  return all;
}

bool Inbox::WriteRecord(const std::string& call_dir, const std::string& text,
                        std::string& error) const {
  return ReplaceRecord(call_dir + ".txt", text, {}, error);
}

}  // namespace qxfax::emulator
