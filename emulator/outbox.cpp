#include "emulator/outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/results.h"
#include "emulator/code_names.h"
#include "emulator/quoted.h"
#include "platform/linux/memory_image.h"

namespace qxfax::emulator {

namespace {

// What the board is sent is the user's own mail: for nobody else to read.
constexpr mode_t FILE_MODE = 0600;

std::string WallTime() {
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

std::string ResultText(uint8_t result) {
  const char* message = board::CodeName(result, board::ResultMessages);
  std::string line = HexByte(result);
  if (message != nullptr) {
    line += ' ';
    for (const char* c = message; *c != '$' && *c != '\r'; ++c) line += *c;
  }
  return line;
}

bool WriteAll(int fd, const uint8_t* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

class OutboxEntry final : public FarEnd {
 public:
  OutboxEntry(int fd, std::string stem, std::string kind, CallInfo info, StationId remote,
              Report report, OnStored on_stored)
      : fd_(fd), data_path_(stem + ".bin"), record_path_(stem + ".txt"), stem_(std::move(stem)),
        kind_(std::move(kind)), info_(std::move(info)), remote_(remote),
        report_(std::move(report)), on_stored_(std::move(on_stored)), started_(WallTime()),
        started_at_(std::time(nullptr)) {
    WriteRecord("in progress");
  }
  ~OutboxEntry() override {
    if (fd_ >= 0) Close("the board stopped in the middle");
  }

  bool Header(std::span<const uint8_t> header) override {
    header_ = Quoted(header);
    header_bytes_.assign(header.begin(), header.end());
    return true;
  }
  bool Block(std::span<const uint8_t> block) override {
    if (!WriteAll(fd_, block.data(), block.size())) {
      if (!failed_ && report_) report_("cannot write " + data_path_ + ": " + std::strerror(errno));
      failed_ = true;
      return false;
    }
    bytes_ += block.size();
    ++blocks_;
    return true;
  }
  bool Finish() override {
    if (failed_) return false;
    Close(ResultText(board::RESULT_TRANSMIT_OK));
    if (report_) report_("stored " + data_path_ + " (" + std::to_string(bytes_) + " bytes)");
    if (on_stored_) on_stored_(StoredDocument{kind_, stem_, header_bytes_, started_at_});
    return true;
  }
  void Abandon(uint8_t result, const std::string& why) override {
    Close(ResultText(result) + " (" + why + ")");
    if (report_) report_("kept what came of the cut call in " + data_path_);
  }
  StationId RemoteId() const override { return remote_; }

 private:
  void Close(const std::string& result) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    WriteRecord(result);
  }

  void WriteRecord(const std::string& result) {
    std::string text;
    text += "kind: " + kind_ + "\n";
    text += "data: " + data_path_.substr(data_path_.rfind('/') + 1) + "\n";
    if (kind_ == "fax") {
      text += "number: " + Quoted(info_.number) + "\n";
      text += "header: " + (header_.empty() ? std::string("(none yet)") : header_) + "\n";
      text += "remote id: " + Quoted(remote_) + "\n";
    }
    text += "settings at INIT: " + info_.init_settings + "\n";
    text += "settings at " + std::string(kind_ == "fax" ? "XMIT_INIT" : "LOAD_FONT") + ": " +
            info_.call_settings + "\n";
    text += "bytes: " + std::to_string(bytes_) + "\n";
    text += "blocks: " + std::to_string(blocks_) + "\n";
    text += "result: " + result + "\n";
    text += "started: " + started_ + "\n";
    text += "ended: " + (result == "in progress" ? std::string("-") : WallTime()) + "\n";
    std::string temporary = record_path_ + ".new";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                  FILE_MODE);
    if (fd < 0) return;
    bool ok = WriteAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    close(fd);
    if (ok) rename(temporary.c_str(), record_path_.c_str());
  }

  int fd_;
  std::string data_path_;
  std::string record_path_;
  std::string stem_;
  std::string kind_;
  CallInfo info_;
  StationId remote_;
  Report report_;
  OnStored on_stored_;
  std::string started_;
  std::time_t started_at_;
  std::string header_;
  std::vector<uint8_t> header_bytes_;
  std::size_t bytes_ = 0;
  std::size_t blocks_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<Outbox> Outbox::Prepare(std::string dir, std::string& error) {
  if (!linux::EnsurePrivateDirectory(dir, error)) {
    error = "the outbox: " + error;
    return std::nullopt;
  }
  return Outbox(std::move(dir));
}

std::unique_ptr<FarEnd> Outbox::Open(const std::string& kind, const CallInfo& info,
                                     const StationId& remote, const Report& report) const {
  // The first free number: O_EXCL makes two boards sharing an outbox take
  // different ones.
  for (unsigned n = 1; n < 1000000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/%s-%04u", kind.c_str(), n);
    std::string stem = dir_ + name;
    int fd = open((stem + ".bin").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  FILE_MODE);
    if (fd >= 0) {
      return std::make_unique<OutboxEntry>(fd, stem, kind, info, remote, report, on_stored_);
    }
    if (errno != EEXIST) {
      if (report) report("cannot store in " + stem + ".bin: " + std::strerror(errno));
      return nullptr;
    }
  }
  if (report) report("the outbox " + dir_ + " is full");
  return nullptr;
}

}  // namespace qxfax::emulator
