/*
 * Stores answered fax calls on disk, with the file system as the only state: an Inbox holds just
 * its folder's path, and call numbers are claimed by making folders. KeepIncoming runs the whole
 * path for a call held in memory: it claims a folder, writes each stretch to a file, then composes
 * the record. WriteRecord comes last because it makes previews from the page files it finds in the
 * folder.
 */
#include "emulator/inbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "board/results.h"
#include "emulator/outbox.h"
#include "emulator/page_preview.h"
#include "emulator/quoted.h"
#include "emulator/record_file.h"
#include "emulator/record_json.h"
#include "platform/linux/file_io.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

using linux::BaseName;

// Returns the "page-NNN.tif" files of a call's folder, in order.
std::set<std::string> PageFiles(const std::string& call_dir) {
  std::set<std::string> names;
  DIR* folder = opendir(call_dir.c_str());
  if (folder == nullptr) return names;
  while (dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    // "page-" and ".tif" take 9 characters, so a longer name has something between them. The set
    // sorts names as text, and the zero padding makes that page order up to 999.
    if (name.size() > 9 && name.substr(0, 5) == "page-" && name.substr(name.size() - 4) == ".tif") {
      names.emplace(name);
    }
  }
  closedir(folder);
  return names;
}

// Makes the previews of a call's pages that it lacks. Returns the record's
// line that names them all.
std::string MakePreviews(const std::string& call_dir) {
  std::string line = "previews:";
  std::size_t made = 0;
  for (const auto& name : PageFiles(call_dir)) {
    std::string png = name.substr(0, name.size() - 4) + ".png";
    std::string path = call_dir + "/" + png;
    struct stat st {};
    std::string error;
    // A preview already there is kept as it is. A page whose preview cannot be made is left off
    // the line, and its error is dropped, so the record is still written.
    if (lstat(path.c_str(), &st) == 0 || WritePreview(call_dir + "/" + name, path, error)) {
      line += " " + BaseName(call_dir) + "/" + png;
      ++made;
    }
  }
  return line + (made == 0 ? " (none)\n" : "\n");
}

// Returns text with line after its "page files:" line, or at its end.
std::string WithLine(const std::string& text, const std::string& line) {
  // The search starts at at + 1 to skip the newline that begins the match and find the one ending
  // that line. In "a\npage files: x\nb\n" the match is at 1 and the line ends at 15, so the new
  // line goes in at 16.
  std::size_t at = text.rfind("\npage files: ");
  at = at == std::string::npos ? std::string::npos : text.find('\n', at + 1);
  if (at == std::string::npos) return text + line;
  return text.substr(0, at + 1) + line + text.substr(at + 1);
}

// Writes bytes to a new file of mode 0600. Returns whether all of them went.
bool WriteNew(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // O_EXCL makes a name that is already there an error, so nothing kept earlier is overwritten.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = fd >= 0 && linux::WriteAll(fd, bytes.data(), bytes.size(), {});
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  // close can report a write error that came late, so it counts as a failure too; the ok test
  // keeps an earlier error's text from being replaced.
  if (fd >= 0 && close(fd) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Eight bytes is the length of a TIFF header. The size test comes first, so an empty or tiny
// stretch is never read past its end and counts as no TIFF.
bool IsTiff(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t LITTLE[] = {'I', 'I', 42, 0}, BIG[] = {'M', 'M', 0, 42};
  return bytes.size() >= 8 && (std::equal(LITTLE, LITTLE + 4, bytes.begin()) ||
                               std::equal(BIG, BIG + 4, bytes.begin()));
}

}  // namespace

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
    // A taken name moves on to the next number; another error, such as a missing inbox folder,
    // ends the search at once.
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
    // chmod follows symbolic links, so lstat first rules out anything but a regular file. A
    // failure is noted and the loop goes on, so the remaining files still get their mode.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || chmod(path.c_str(), 0600) != 0) {
      all = false;
    }
  }
  closedir(folder);
  return all;
}

bool Inbox::WriteRecord(const std::string& call_dir, const std::string& text,
                        std::string& error) const {
  // Text that already has a previews line goes in unchanged, so writing a record again from its
  // own text adds no second one.
  std::string record = text.find("\npreviews: ") == std::string::npos
                           ? WithLine(text, MakePreviews(call_dir))
                           : text;
  std::string path = call_dir + ".txt";
  if (!ReplaceRecord(path, record, {}, error)) return false;
  // When only the twin fails, the new .txt is already in place although the call returns false.
  if (WriteRecordJson(path, {}, error)) return true;
  error = "its JSON twin: " + error;
  return false;
}

std::optional<std::string> Inbox::KeepIncoming(const IncomingCall& call,
                                               std::string& error) const {
  std::string started = RecordTime();
  auto folder = NewCall(error);
  if (!folder) return std::nullopt;
  std::string pages_text, parts_text;
  unsigned page_files = 0, parts = 0, pages = 0;
  for (const auto& stretch : call.stretches) {
    char name[32];
    bool tiff = IsTiff(stretch);
    // The two kinds are numbered apart: a TIFF, some other bytes and a TIFF become page-001.tif,
    // part-001.bin and page-002.tif. The pages total counts the pages inside the files, so it can
    // exceed the number of page files.
    std::snprintf(name, sizeof name, tiff ? "/page-%03u.tif" : "/part-%03u.bin",
                  tiff ? ++page_files : ++parts);
    std::string path = *folder + name;
    if (!WriteNew(path, stretch, error)) return std::nullopt;
    // A TIFF that libtiff cannot read is still kept, and counts no page.
    if (tiff) pages += TiffPageCount(path);
    (tiff ? pages_text : parts_text) += " " + BaseName(*folder) + name;
  }
  // Each name in pages_text starts with a blank, as does " (none)", so the line always reads "page
  // files: ", the form WithLine looks for.
  std::string record = "kind: received fax\nfrom: " + call.from +
                       "\nremote id: " + Quoted(call.caller) +
                       "\nstretches: " + std::to_string(call.stretches.size()) +
                       "\npages: " + std::to_string(pages) +
                       "\npage files:" + (pages_text.empty() ? " (none)" : pages_text) +
                       "\nother files:" + (parts_text.empty() ? " (none)" : parts_text) +
                       "\nresult: " + ResultText(call.failure.value_or(board::RESULT_RECEIVE_OK)) +
                       "\nstarted: " + started + "\nended: " + RecordTime() + "\n";
  if (!WriteRecord(*folder, record, error)) return std::nullopt;
  return folder;
}

}  // namespace qxfax::emulator
