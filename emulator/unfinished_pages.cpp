#include "emulator/unfinished_pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "pages/output_files.h"
#include "emulator/record_file.h"

namespace qxfax::emulator {

namespace {

constexpr std::size_t MOST_RECORD = 64 * 1024;  // a record is a dozen short lines

// Returns the fax stem ("fax-0001") that name begins with, after first
// characters, when "fax-", digits and then end, "." or "-" follow; else "".
std::string FaxStem(std::string_view name, std::size_t first) {
  constexpr std::string_view PREFIX = "fax-";
  if (name.substr(first, PREFIX.size()) != PREFIX) return {};
  std::size_t end = first + PREFIX.size();
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  if (end == first + PREFIX.size()) return {};
  if (end < name.size() && name[end] != '.' && name[end] != '-') return {};
  return std::string(name.substr(first, end - first));
}

// Returns the record open as fd, as far as MOST_RECORD bytes.
std::string ReadRecord(int fd) {
  std::string text(MOST_RECORD, '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    ssize_t n = pread(fd, text.data() + have, text.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  text.resize(have);
  return text;
}

// Returns whether the last "pages:" line of text says they are being set.
bool StillBeingSet(const std::string& text) {
  std::string_view last;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (line.substr(0, 7) == "pages: ") last = line;
    at = end + 1;
  }
  return last == PAGES_BEING_SET;
}

std::string List(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string MarkUnfinishedPages(const std::string& dir) {
  std::map<std::string, bool> records;  // stem: has a record
  std::map<std::string, std::vector<std::string>> temporaries;
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) return {};
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (pages::IsPartialName(name)) {
      std::string stem = FaxStem(name, 1);
      if (!stem.empty()) temporaries[stem].push_back(name);
    } else if (std::string stem = FaxStem(name, 0); !stem.empty() && name == stem + ".txt") {
      records[stem] = true;
    }
  }
  closedir(folder);

  std::vector<std::string> marked, left_alone;
  std::size_t removed = 0;
  for (auto& [stem, names] : temporaries) records.try_emplace(stem, false);
  for (const auto& [stem, has_record] : records) {
    auto found = temporaries.find(stem);
    int fd = has_record ? open((dir + "/" + stem + ".txt").c_str(),
                               O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW)
                        : -1;
    if (fd < 0) {
      if (found != temporaries.end()) {
        left_alone.insert(left_alone.end(), found->second.begin(), found->second.end());
      }
      continue;
    }
    // Locked: a live board is setting these pages now.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    if (std::string text = ReadRecord(fd); StillBeingSet(text)) {
      // A record cut off in the middle of a line (the board died writing
      // it) gets the mark on a line of its own, or it would read as no
      // pages line at all and be marked again at every start.
      std::string mark = std::string(PAGES_STOPPED) + "\n";
      if (!text.empty() && text.back() != '\n') mark = "\n" + mark;
      std::string error;
      AppendToRecord(fd, mark, {}, error);
      marked.push_back(stem);
    }
    if (found != temporaries.end()) {
      for (const auto& name : found->second) {
        std::string path = dir + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) {
          ++removed;
        }
      }
    }
    close(fd);
  }

  if (marked.empty() && removed == 0 && left_alone.empty()) return {};
  std::string line = "a faxboard stopped while it set pages in this outbox:";
  if (!marked.empty()) line += " " + List(marked) + " marked \"" + std::string(PAGES_STOPPED) + "\";";
  if (removed > 0) {
    line += " " + std::to_string(removed) + " temporary page " +
            (removed == 1 ? "file" : "files") + " removed;";
  }
  if (!left_alone.empty()) line += " left alone, with no record of their fax: " + List(left_alone) + ";";
  line.pop_back();
  return line;
}

}  // namespace qxfax::emulator
