// hfaxd's replies: FTP's form, a three-digit code, a space or a dash, text,
// CR LF; a dash opens a reply of several lines that ends at a line with the
// same code and a space. The parser takes bytes as they come off the socket
// and holds no more than a bounded reply, so a server that floods or speaks
// something else is refused, never followed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qxfax::hylafax {

// The longest line and the most lines a reply may have. hfaxd's longest
// replies are STAT and HELP: some twenty lines under 80 characters.
constexpr size_t MAX_REPLY_LINE = 1024;
constexpr size_t MAX_REPLY_LINES = 200;

struct Reply {
  int code = 0;      // 100 to 599
  std::string text;  // the lines without their codes, joined by '\n'

  // Returns whether the code says the command is under way (1yz).
  bool Preliminary() const { return code / 100 == 1; }
};

class ReplyParser {
 public:
  enum class Status {
    MORE,     // the reply is not finished: feed more bytes
    DONE,     // Take() gives the reply; bytes after it are kept
    REFUSED,  // not a reply; Error() says why, and the parser stays refused
  };

  // Returns the parser's status after taking bytes.
  Status Feed(std::string_view bytes);
  // Returns the finished reply and starts on the next one (from the bytes
  // fed after it); nothing when no reply is finished.
  std::optional<Reply> Take();
  // Returns why the bytes were refused.
  const std::string& Error() const { return error_; }
  // Returns whether no byte of a next reply has come.
  bool Idle() const { return pending_.empty() && lines_ == 0 && error_.empty(); }

 private:
  Status Line(std::string_view line);
  Status Refuse(std::string why);

  std::string pending_;  // bytes of a line not yet ended
  Reply reply_;
  size_t lines_ = 0;
  bool multi_ = false;
  bool done_ = false;
  std::string error_;
};

// Returns the reply in bytes (one whole reply, nothing after it), or nothing
// with error.
std::optional<Reply> ParseReply(std::string_view bytes, std::string& error);

}  // namespace qxfax::hylafax
