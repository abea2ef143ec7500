#include "hylafax/reply.h"

namespace qxfax::hylafax {
namespace {

// Returns the code at the start of line, or 0 when it has none.
int CodeOf(std::string_view line) {
  if (line.size() < 4) return 0;
  for (size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
  }
  if (line[0] < '1' || line[0] > '5') return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

ReplyParser::Status ReplyParser::Refuse(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  return Status::REFUSED;
}

ReplyParser::Status ReplyParser::Line(std::string_view line) {
  if (++lines_ > MAX_REPLY_LINES) {
    return Refuse("a reply of more than " + std::to_string(MAX_REPLY_LINES) + " lines");
  }
  int code = CodeOf(line);
  if (lines_ == 1) {
    // A bare "220" with no separator is not FTP's form either.
    if (code == 0 || (line[3] != ' ' && line[3] != '-')) {
      return Refuse("not a reply line: \"" + std::string(line.substr(0, 40)) + "\"");
    }
    reply_.code = code;
    reply_.text = std::string(line.substr(4));
    multi_ = line[3] == '-';
    done_ = !multi_;
    return done_ ? Status::DONE : Status::MORE;
  }
  // Lines inside a long reply are free text; hfaxd indents them. Only the
  // first code's line with a space closes it.
  if (code == reply_.code && line[3] == ' ') {
    reply_.text += '\n';
    reply_.text += line.substr(4);
    done_ = true;
    return Status::DONE;
  }
  reply_.text += '\n';
  // A continuation line that repeats the code with a dash carries it too.
  reply_.text += (code == reply_.code && line[3] == '-') ? line.substr(4) : line;
  return Status::MORE;
}

ReplyParser::Status ReplyParser::Feed(std::string_view bytes) {
  if (!error_.empty()) return Status::REFUSED;
  for (char c : bytes) {
    if (done_) {
      // Bytes of the next reply wait until this one is taken.
      pending_ += c;
      if (pending_.size() > MAX_REPLY_LINE) return Refuse("replies that run ahead of the commands");
      continue;
    }
    if (c == '\n') {
      std::string_view line = pending_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Status status = Line(line);
      pending_.clear();
      if (status == Status::REFUSED) return status;
      continue;
    }
    if (c == '\0') return Refuse("a NUL byte in a reply");
    pending_ += c;
    if (pending_.size() > MAX_REPLY_LINE) {
      return Refuse("a reply line longer than " + std::to_string(MAX_REPLY_LINE) + " bytes");
    }
  }
  return done_ ? Status::DONE : Status::MORE;
}

std::optional<Reply> ReplyParser::Take() {
  if (!done_ || !error_.empty()) return std::nullopt;
  Reply reply = std::move(reply_);
  reply_ = Reply{};
  lines_ = 0;
  multi_ = false;
  done_ = false;
  // Whatever followed may already hold the next reply, or part of it.
  std::string rest = std::move(pending_);
  pending_.clear();
  Feed(rest);
  return reply;
}

std::optional<Reply> ParseReply(std::string_view bytes, std::string& error) {
  ReplyParser parser;
  ReplyParser::Status status = parser.Feed(bytes);
  if (status == ReplyParser::Status::REFUSED) {
    error = parser.Error();
    return std::nullopt;
  }
  std::optional<Reply> reply = parser.Take();
  if (!reply) {
    error = "an unfinished reply";
    return std::nullopt;
  }
  if (!parser.Idle()) {
    error = "bytes after the reply";
    return std::nullopt;
  }
  return reply;
}

}  // namespace qxfax::hylafax
