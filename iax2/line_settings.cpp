/*
 * Checks a line's settings and reads its secret from disk. Each function tells failure by its
 * return value and puts the reason in error, which stays untouched on success. LoadSecret opens
 * the file first and asks everything else of the open descriptor, so the file it checks is the
 * file it reads, even if the path is renamed meanwhile.
 */
#include "iax2/line_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace qxfax::iax2 {
namespace {

// A secret file longer than this is not a secret file.
constexpr std::size_t MAX_SECRET_FILE_BYTES = 4096;

// Closes a descriptor when it goes out of scope.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::optional<HostPort> ParseHostPort(const std::string& text, std::string& error) {
  HostPort result;
  // The last colon splits the text. Without one, colon is npos, substr takes the whole text as the
  // host and the port keeps its default.
  auto colon = text.rfind(':');
  result.host = text.substr(0, colon);
  if (colon != std::string::npos) {
    std::string digits = text.substr(colon + 1);
    unsigned port = 0;
    auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first character that is no digit, so "45x" parses as 45 and only the
    // end check refuses it. The wider type lets 70000 parse and then fail the range.
    if (digits.empty() || failed != std::errc() || end != digits.data() + digits.size() ||
        port == 0 || port > 65535) {
      error = "the port in \"" + text + "\" is not a number from 1 to 65535";
      return std::nullopt;
    }
    result.port = static_cast<uint16_t>(port);
  }
  if (result.host.empty()) {
    error = "\"" + text + "\" names no host";
    return std::nullopt;
  }
  return result;
}

bool LoadSecret(const std::string& path, std::string& secret, std::string& error) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; O_CLOEXEC
  // keeps the descriptor from programs started later.
  FdGuard file{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) {
    error = "cannot open the secret file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "the secret file " + path + " is not a regular file";
    return false;
  }
  if (status.st_uid != geteuid()) {
    error = "the secret file " + path + " is not ours";
    return false;
  }
  // Any group or other bit counts, not only reading: 0600 and 0400 pass, 0640 and 0601 do not.
  if (status.st_mode & (S_IRWXG | S_IRWXO)) {
    error = "the secret file " + path + " can be read by others: chmod 600 it";
    return false;
  }
  // One byte more than allowed, so that a file over the limit shows itself as 4097 bytes read.
  std::string text(MAX_SECRET_FILE_BYTES + 1, '\0');
  ssize_t got = read(file.fd, text.data(), text.size());
  if (got < 0 || static_cast<std::size_t>(got) > MAX_SECRET_FILE_BYTES) {
    error = "the secret file " + path + " cannot be read or is too long";
    return false;
  }
  text.resize(static_cast<std::size_t>(got));
  // Cutting at either character keeps a CRLF ending out of the secret. With no line end, the whole
  // text stays.
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.empty()) {
    error = "the secret file " + path + " holds no secret on its first line";
    return false;
  }
  secret = text;
  return true;
}

bool CheckLineSettings(const LineSettings& settings, std::string& error) {
  if (!settings.peer.empty() && !ParseHostPort(settings.peer, error)) return false;
  if (settings.listen_port == 0) {
    error = "the port to listen on is 0";
    return false;
  }
  if (settings.require_auth && settings.secret.empty()) {
    error = "callers are to be challenged but there is no secret";
    return false;
  }
  if (settings.retransmit_ms == 0 || settings.max_retransmits == 0) {
    error = "retransmissions need a time and a number of tries";
    return false;
  }
  return true;
}

}  // namespace qxfax::iax2
