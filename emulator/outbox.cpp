/*
 * Stores each fax or font the board is sent as a data file with a readable record and a JSON copy
 * beside it. Outbox::Open claims a number by creating the data file and passes the descriptor to
 * an OutboxEntry, which owns it from then on. The entry writes its record once as "in progress",
 * appends blocks to the data, and rewrites the record when Finish, Abandon or the destructor
 * closes it. Only a document that finished without a failed write reaches the OnStored callback.
 */
#include "emulator/outbox.h"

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
#include "emulator/code_names.h"
#include "emulator/quoted.h"
#include "emulator/record_file.h"
#include "emulator/record_json.h"
#include "platform/linux/file_io.h"
#include "platform/linux/memory_image.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

// What the board is sent is the user's own mail: for nobody else to read.
constexpr mode_t FILE_MODE = 0600;

using linux::BaseName;

// Returns the numbers of kind that some file of dir already has: a name
// that begins with "<kind>-" or ".<kind>-" and a run of digits, whatever
// follows them. Each run of digits is one number, so "fax-10000.bin" holds
// 10000 and not 1000.
std::set<unsigned long> NumbersTaken(const std::string& dir, const std::string& kind) {
  std::set<unsigned long> taken;
  DIR* folder = opendir(dir.c_str());
  // A folder that cannot be read counts as having no numbers taken; O_EXCL in Open still keeps an
  // existing data file from being reused.
  if (folder == nullptr) return taken;
  std::string prefix = kind + "-";
  while (dirent* entry = readdir(folder)) {
    std::string_view name = entry->d_name;
    // Dropping one leading dot lets ".fax-0007.tmp" hold number 7 just as "fax-0007.bin" does.
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    if (name.substr(0, prefix.size()) != prefix) continue;
    name.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // Nine digits fit any unsigned long, so stoul cannot throw. Longer runs can be ignored because
    // Open never tries a number above 999999.
    if (digits == 0 || digits > 9) continue;
    taken.insert(std::stoul(std::string(name.substr(0, digits))));
  }
  closedir(folder);
  return taken;
}

class OutboxEntry final : public StoredFax {
 public:
  OutboxEntry(int fd, std::string stem, StoredKind kind, CallInfo info, StationId remote,
              Report report, OnStored on_stored, WriteBytes write)
      : fd_(fd), data_path_(stem + ".bin"), record_path_(stem + ".txt"), stem_(std::move(stem)),
        kind_(kind), info_(std::move(info)), remote_(remote),
        report_(std::move(report)), on_stored_(std::move(on_stored)), write_(std::move(write)),
        started_(RecordTime()),
        started_at_(std::time(nullptr)) {
    // Written before any data arrives, so a process that dies midway leaves a record that says so.
    WriteRecord("in progress");
  }
  ~OutboxEntry() override {
    // A descriptor still open means that neither Finish nor Abandon closed the entry.
    if (fd_ >= 0) Close("the board stopped in the middle");
  }

  bool Header(std::span<const uint8_t> header) override {
    // Kept in two forms: quoted for the record, and as raw bytes for the StoredDocument. The
    // record on disk shows it only once the entry closes.
    header_ = Quoted(header);
    header_bytes_.assign(header.begin(), header.end());
    return true;
  }
  bool Block(std::span<const uint8_t> block) override {
    if (!linux::WriteAll(fd_, block.data(), block.size(), write_)) {
      // Only the first failure is reported. failed_ is never cleared, so one lost block keeps
      // Finish from calling the document whole, even if later blocks are written.
      if (!failed_ && report_) report_("cannot write " + data_path_ + ": " + std::strerror(errno));
      failed_ = true;
      return false;
    }
    bytes_ += block.size();
    ++blocks_;
    return true;
  }
  bool Finish() override {
    // Leaves the descriptor open, so that Abandon or the destructor still writes the final result.
    if (failed_) return false;
    Close(ResultText(board::RESULT_TRANSMIT_OK));
    if (report_) report_("stored " + data_path_ + " (" + std::to_string(bytes_) + " bytes)");
    // Comes after Close, so the callback finds the data file closed and the record already
    // rewritten.
    if (on_stored_) on_stored_(StoredDocument{kind_, stem_, header_bytes_, started_at_});
    return true;
  }
  // The data file stays, holding the blocks received so far; the record gives the result code with
  // the reason in brackets.
  void Abandon(uint8_t result, const std::string& why) override {
    Close(ResultText(result) + " (" + why + ")");
    if (report_) report_("kept what came of the cut call in " + data_path_);
  }
  StationId RemoteId() const override { return remote_; }
  const std::string& Stem() const override { return stem_; }
  std::time_t Started() const override { return started_at_; }
  // Only stores the text, so it must be called before Finish or Abandon to reach the file. The
  // lines are inserted as they are and need their own final newline.
  void SetCallLines(std::string lines) override { call_lines_ = std::move(lines); }

 private:
  void Close(const std::string& result) {
    if (fd_ >= 0) close(fd_);
    // Marks the entry as closed, which keeps the destructor from replacing the result with its
    // own.
    fd_ = -1;
    WriteRecord(result);
  }

  // Builds the whole record anew each time and replaces the file, so nothing of an earlier state
  // is left in it. Failures are reported but not returned: a lost record does not stop the data
  // from being stored.
  void WriteRecord(const std::string& result) {
    std::string text;
    text += "kind: " + std::string(KindName(kind_)) + "\n";
    text += "data: " + BaseName(data_path_) + "\n";
    if (kind_ == StoredKind::FAX) {
      text += "number: " + Quoted(info_.number) + "\n";
      text += "header: " + (header_.empty() ? std::string("(none yet)") : header_) + "\n";
      text += "remote id: " + Quoted(remote_) + "\n";
    }
    text += "settings at INIT: " + info_.init_settings + "\n";
    text += "settings at " + std::string(kind_ == StoredKind::FAX ? "XMIT_INIT" : "LOAD_FONT") +
            ": " + info_.call_settings + "\n";
    text += "bytes: " + std::to_string(bytes_) + "\n";
    text += "blocks: " + std::to_string(blocks_) + "\n";
    text += call_lines_;
    text += "result: " + result + "\n";
    text += "started: " + started_ + "\n";
    // Must match the text the constructor passes, or an unfinished document would be given an end
    // time.
    text += "ended: " + (result == "in progress" ? std::string("-") : RecordTime()) + "\n";
    std::string error;
    if (!ReplaceRecord(record_path_, text, write_, error)) {
      if (report_) {
        report_("cannot write the record " + BaseName(record_path_) + ": " + error +
                "; it does not say \"result: " + result + "\"");
      }
    } else if (!WriteRecordJson(record_path_, write_, error) && report_) {
      report_("cannot write " + BaseName(JsonPathFor(record_path_)) + ": " + error +
              "; it does not say \"result: " + result + "\"");
    }
  }

  // Members are initialised in this order, whatever the constructor's list says: both paths must
  // stay ahead of stem_, which moves from the parameter they are built from.
  int fd_;
  std::string data_path_;
  std::string record_path_;
  std::string stem_;
  StoredKind kind_;
  CallInfo info_;
  StationId remote_;
  Report report_;
  OnStored on_stored_;
  WriteBytes write_;
  std::string started_;
  std::time_t started_at_;
  std::string header_;
  std::vector<uint8_t> header_bytes_;
  std::string call_lines_;
  std::size_t bytes_ = 0;
  std::size_t blocks_ = 0;
  bool failed_ = false;
};

}  // namespace

// These words are also the file name prefixes NumbersTaken looks for; changing one would make the
// numbers of files already stored look free.
std::string_view KindName(StoredKind kind) { return kind == StoredKind::FAX ? "fax" : "font"; }

std::string ResultText(uint8_t result) {
  const char* message = board::CodeName(result, board::ResultMessages);
  std::string line = HexByte(result);
  if (message != nullptr) {
    line += ' ';
    // The table's messages end at "$" or a carriage return, and the loop stops at nothing else, so
    // each message must contain one of them. A code without a message gives the hexadecimal byte
    // alone.
    for (const char* c = message; *c != '$' && *c != '\r'; ++c) line += *c;
  }
  return line;
}

// The constructor is private, so an Outbox can only come from here, after its folder passed the
// check.
std::optional<Outbox> Outbox::Prepare(std::string dir, std::string& error, WriteBytes write) {
  if (!linux::EnsurePrivateDirectory(dir, error)) {
    error = "the outbox: " + error;
    return std::nullopt;
  }
  return Outbox(std::move(dir), std::move(write));
}

std::unique_ptr<StoredFax> Outbox::Open(StoredKind kind, const CallInfo& info,
                                        const StationId& remote, const Report& report) const {
  // The first free number: O_EXCL makes two boards sharing an outbox take
  // different ones.
  const std::string kind_name(KindName(kind));
  std::set<unsigned long> taken = NumbersTaken(dir_, kind_name);
  // The set is read once, so another board may take a number in the meantime; open then fails with
  // EEXIST and the loop moves on to the next.
  for (unsigned n = 1; n < 1000000; ++n) {
    if (taken.count(n) > 0) continue;
    char name[32];
    // Four digits is a minimum width: 7 gives "fax-0007" and 10000 gives "fax-10000". The longest
    // name, "/font-999999", fits the buffer easily.
    std::snprintf(name, sizeof name, "/%s-%04u", kind_name.c_str(), n);
    std::string stem = dir_ + name;
    int fd = open((stem + ".bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  FILE_MODE);
    if (fd >= 0) {
      // The entry gets its own copy of on_stored_, so SetOnStored affects only documents opened
      // after it.
      return std::make_unique<OutboxEntry>(fd, stem, kind, info, remote, report, on_stored_,
                                           write_);
    }
    // Any other error, such as a full disk or a missing permission, would most likely meet every
    // number, so the search ends here.
    if (errno != EEXIST) {
      if (report) report("cannot store in " + stem + ".bin: " + std::strerror(errno));
      return nullptr;
    }
  }
  if (report) report("the outbox " + dir_ + " is full");
  return nullptr;
}

}  // namespace qxfax::emulator
