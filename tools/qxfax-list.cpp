// qxfax-list: the faxes a faxboard sent and received, one line a fax, from
// the JSON twins of its records in the outbox and the inbox: when, which
// way, the number, the far end's identifier, the pages and the result.
//
//   qxfax-list [--outbox DIR] [--inbox DIR] [--sent | --received] [--json]
//
// Both folders default to faxboard's: $XDG_STATE_HOME/qxfax/outbox and
// .../inbox, else under ~/.local/state/qxfax. A folder that is not there
// holds no faxes. Exit status 0; 1 when a folder or a record cannot be
// read (the rest is listed all the same); 2 for a bad command line.
#include <CLI/CLI.hpp>
#include <dirent.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "qxfax/version.h"
#include "tools/command_line.h"

namespace {

using nlohmann::json;

constexpr const char* VERSION = "qxfax-list (qxfax) " QXFAX_VERSION;
constexpr int FAILED = 1;
constexpr int BAD_COMMAND_LINE = 2;
// The twins' fields this listing knows; a later version says so in
// "record", and its lines are still listed from the fields it shares.
constexpr int RECORD_VERSION = 1;
// A twin is a few dozen short lines; anything far larger is none of ours.
constexpr std::streamsize MOST_RECORD = 1 << 20;

// What each folder's twins are called: "fax-0001.json" (fonts, also in the
// outbox, are no faxes), "call-0001.json".
struct Folder {
  std::string dir;
  const char* prefix;
};

struct Listed {
  std::string file;
  json record;
};

// Returns faxboard's default folder of name: under $XDG_STATE_HOME/qxfax
// when that is absolute, else ~/.local/state/qxfax; "" with no home.
std::string DefaultFolder(const char* name) {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/qxfax/" + name;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/state/qxfax/" + name;
}

// Returns whether name is prefix, digits and ".json".
bool IsTwin(const std::string& name, const std::string& prefix) {
  constexpr std::string_view SUFFIX = ".json";
  if (name.size() <= prefix.size() + SUFFIX.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<long>(prefix.size()),
                     name.end() - static_cast<long>(SUFFIX.size()),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Adds the faxes of folder to listed. Returns whether every twin was read;
// each that was not is a line on standard error.
bool ReadFolder(const Folder& folder, std::vector<Listed>& listed) {
  DIR* dir = opendir(folder.dir.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return true;
    std::fprintf(stderr, "qxfax-list: cannot read %s: %s\n", folder.dir.c_str(),
                 std::strerror(errno));
    return false;
  }
  bool all = true;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!IsTwin(name, folder.prefix)) continue;
    std::string path = folder.dir + "/" + name;
    std::ifstream in(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(MOST_RECORD), '\0');
    in.read(text.data(), MOST_RECORD);
    text.resize(static_cast<std::size_t>(in.gcount()));
    json record = json::parse(text, nullptr, false);
    if (!in.eof() || !record.is_object()) {
      std::fprintf(stderr, "qxfax-list: %s is no record of faxboard's\n", path.c_str());
      all = false;
      continue;
    }
    if (record.value("kind", json()) == "font") continue;
    listed.push_back({path, std::move(record)});
  }
  closedir(dir);
  return all;
}

// Returns field's text, or "-" when it has none.
std::string Field(const json& record, const char* field) {
  auto found = record.find(field);
  if (found == record.end() || found->is_null()) return "-";
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Returns text fit for a terminal: what a far end sent as its identifier
// may hold any byte, and none of it may move the cursor.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else {
      shown += ch;
    }
  }
  return shown;
}

// Returns "2024-05-01T12:00:00.000Z" as "2024-05-01 12:00:00", the
// listing's column; anything else as it is.
std::string When(const std::string& iso) {
  if (iso.size() != 24 || iso[10] != 'T' || iso.back() != 'Z') return iso;
  return iso.substr(0, 10) + " " + iso.substr(11, 8);
}

void PrintTable(const std::vector<Listed>& listed) {
  std::printf("%-19s  %-8s  %-16s  %-20s  %5s  %s\n", "WHEN (UTC)", "WAY", "NUMBER", "FAR ID",
              "PAGES", "RESULT");
  for (const auto& [file, record] : listed) {
    std::string far_id = Field(record, "far_id");
    std::printf("%-19s  %-8s  %-16s  %-20s  %5s  %s\n", When(Field(record, "started")).c_str(),
                Printable(Field(record, "direction")).c_str(),
                Printable(Field(record, "number")).c_str(),
                Printable(far_id == "-" ? far_id : "\"" + far_id + "\"").c_str(),
                Field(record, "pages").c_str(), Printable(Field(record, "result")).c_str());
  }
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "qxfax-list: %s\nRun with --help for more information.\n", why.c_str());
  return BAD_COMMAND_LINE;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"qxfax-list: lists the faxes faxboard sent and received, one line a fax "
               "(when, which way, number, the far end's identifier, pages, result), from the "
               "JSON records of its outbox and inbox.",
               "qxfax-list"};
  qxfax::tools::UseWrappedHelp(app);
  app.set_version_flag("--version", VERSION);
  std::string outbox = DefaultFolder("outbox");
  std::string inbox = DefaultFolder("inbox");
  bool as_json = false, sent_only = false, received_only = false;
  app.add_option("--outbox", outbox, "the outbox faxboard keeps sent faxes in")
      ->capture_default_str();
  app.add_option("--inbox", inbox, "the inbox faxboard keeps received faxes in")
      ->capture_default_str();
  auto* sent = app.add_flag("--sent", sent_only, "only the faxes sent");
  app.add_flag("--received", received_only, "only the faxes received")->excludes(sent);
  app.add_flag("--json", as_json,
               "the records themselves, as one JSON array, each with its \"file\"");
  if (auto status = qxfax::tools::ParseOrExit(app, argc, argv, "qxfax-list", BAD_COMMAND_LINE)) {
    return *status;
  }
  if ((outbox.empty() && !received_only) || (inbox.empty() && !sent_only)) {
    return Refuse("no HOME nor XDG_STATE_HOME to find faxboard's folders in; "
                  "name them with --outbox and --inbox");
  }

  std::vector<Listed> listed;
  bool all = true;
  if (!received_only) all = ReadFolder({outbox, "fax-"}, listed) && all;
  if (!sent_only) all = ReadFolder({inbox, "call-"}, listed) && all;
  // Oldest first, as a log reads; a record still without a time goes last.
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    std::string when_a = Field(a.record, "started"), when_b = Field(b.record, "started");
    if (when_a != when_b) return when_b == "-" || (when_a != "-" && when_a < when_b);
    return a.file < b.file;
  });
  for (const auto& [file, record] : listed) {
    auto version = record.find("record");
    if (version != record.end() && version->is_number_integer() && *version > RECORD_VERSION) {
      std::fprintf(stderr, "qxfax-list: %s is of a later faxboard; listed as far as it can be\n",
                   file.c_str());
    }
  }

  if (as_json) {
    json out = json::array();
    for (auto& [file, record] : listed) {
      json with_file = record;
      with_file["file"] = file;
      out.push_back(std::move(with_file));
    }
    std::printf("%s\n", out.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  } else {
    PrintTable(listed);
  }
  return all ? 0 : FAILED;
}
