#include "emulator/record_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace qxfax::emulator {

namespace {

using nlohmann::json;

constexpr std::size_t MOST_RECORD = 64 * 1024;  // a record is a few dozen short lines

// The board's own thread and the page setter's both change records; a twin
// is made from the text as it stands under this lock, so the last twin made
// is of the last text.
std::mutex twin_mutex;

// Returns the record's "key: value" lines as a map, the last of a key
// holding.
std::map<std::string, std::string> Facts(std::string_view text) {
  std::map<std::string, std::string> facts;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) continue;
    facts[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 2));
  }
  return facts;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the bytes a Quoted() text stands for, or nothing when value is
// not one ("(none yet)").
std::optional<std::string> Unquoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
  value = value.substr(1, value.size() - 2);
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x') {
      int high = HexDigit(value[i + 2]), low = HexDigit(value[i + 3]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    bytes += value[i];
  }
  return bytes;
}

const std::string* Find(const std::map<std::string, std::string>& facts, const char* key) {
  auto found = facts.find(key);
  return found == facts.end() ? nullptr : &found->second;
}

// Returns the leading count of text ("4 pages (A4, fine)" gives 4, "none
// (...)" 0), or nothing when it has none ("being set").
json Count(const std::string* text) {
  if (text == nullptr) return nullptr;
  if (text->rfind("none", 0) == 0) return 0;
  std::size_t digits = 0;
  while (digits < text->size() && digits < 9 && (*text)[digits] >= '0' && (*text)[digits] <= '9') {
    ++digits;
  }
  if (digits == 0) return nullptr;
  return std::stoul(text->substr(0, digits));
}

// Returns the RESULT byte a result line starts with ("0x8A Recieve Ok"),
// or nothing ("in progress").
json ResultCode(const std::string* text) {
  if (text == nullptr || text->size() < 4 || text->rfind("0x", 0) != 0) return nullptr;
  int high = HexDigit((*text)[2]), low = HexDigit((*text)[3]);
  if (high < 0 || low < 0 || (text->size() > 4 && (*text)[4] != ' ')) return nullptr;
  return high * 16 + low;
}

// Returns "2024-05-01 12:00:00.000 UTC" as ISO 8601's
// "2024-05-01T12:00:00.000Z", or nothing for "-" and what is not a time.
json Time(const std::string* text) {
  constexpr std::string_view SHAPE = "0000-00-00 00:00:00.000 UTC";
  if (text == nullptr || text->size() != SHAPE.size()) return nullptr;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    bool digit = (*text)[i] >= '0' && (*text)[i] <= '9';
    if (SHAPE[i] == '0' ? !digit : (*text)[i] != SHAPE[i]) return nullptr;
  }
  std::string iso = text->substr(0, 23);
  iso[10] = 'T';
  return iso + "Z";
}

// Returns a line of names as a list; "(none)" is none.
json Names(const std::string* text) {
  json names = json::array();
  if (text == nullptr) return names;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t space = rest.find(' ');
    std::string_view name = rest.substr(0, space);
    if (!name.empty() && name != "(none)") names.push_back(std::string(name));
    rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
  }
  return names;
}

json Text(const std::string* text) { return text == nullptr ? json(nullptr) : json(*text); }

json QuotedText(const std::string* text) {
  if (text == nullptr) return nullptr;
  auto bytes = Unquoted(*text);
  return bytes ? json(*bytes) : json(nullptr);
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  text.assign(MOST_RECORD, '\0');
  std::size_t have = 0;
  for (;;) {
    ssize_t n = read(fd, text.data() + have, text.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0 || (have += static_cast<std::size_t>(n)) == text.size()) break;
  }
  close(fd);
  text.resize(have);
  return true;
}

}  // namespace

std::string RecordJson(std::string_view text) {
  auto facts = Facts(text);
  const std::string* kind = Find(facts, "kind");
  const std::string* far_id = Find(facts, "far id");
  if (far_id == nullptr || !Unquoted(*far_id)) far_id = Find(facts, "remote id");

  json record;
  record["record"] = RECORD_JSON_VERSION;
  record["kind"] = Text(kind);
  record["direction"] = kind != nullptr && kind->rfind("received", 0) == 0 ? "received" : "sent";
  record["number"] = QuotedText(Find(facts, "number"));
  record["from"] = Text(Find(facts, "from"));
  record["far_id"] = QuotedText(far_id);
  record["pages"] = Count(Find(facts, "pages"));
  record["result_code"] = ResultCode(Find(facts, "result"));
  record["result"] = Text(Find(facts, "result"));
  record["started"] = Time(Find(facts, "started"));
  record["ended"] = Time(Find(facts, "ended"));
  record["data"] = Text(Find(facts, "data"));
  record["page_files"] = Names(Find(facts, "page files"));
  record["previews"] = Names(Find(facts, "previews"));
  record["fields"] = facts;
  // A station's identifier is bytes from the far end: what is not UTF-8
  // shows as U+FFFD here, and exactly, as \xNN, in the .txt.
  return record.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string JsonPathFor(const std::string& record_path) {
  std::string stem = record_path;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".txt") == 0) stem.resize(stem.size() - 4);
  return stem + ".json";
}

bool WriteRecordJson(const std::string& record_path, const WriteBytes& write, std::string& error) {
  std::lock_guard lock(twin_mutex);
  std::string text;
  if (!ReadWhole(record_path, text, error)) return false;
  return ReplaceRecord(JsonPathFor(record_path), RecordJson(text), write, error);
}

bool WriteRecordJsonOf(int fd, const WriteBytes& write, std::string& error) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) {
    error = std::string("cannot tell the record's name: ") + std::strerror(errno);
    return false;
  }
  path[length] = '\0';
  // The name must still be this file's: a record replaced since is another's.
  struct stat open_file {}, named {};
  if (fstat(fd, &open_file) != 0 || stat(path, &named) != 0 || open_file.st_dev != named.st_dev ||
      open_file.st_ino != named.st_ino) {
    error = std::string("the record ") + path + " is no longer there";
    return false;
  }
  return WriteRecordJson(path, write, error);
}

}  // namespace qxfax::emulator
