/*
 * Speaks the client side of HylaFAX's FTP-like protocol over one control connection, whose bytes a
 * parser turns into replies. Connect consumes the greeting, and Login then settles the user, the
 * password if asked for, and the transfer settings. Simple commands go through Exchange; uploads,
 * downloads and listings go through Transfer, which opens a new data connection each time. Replies
 * carry no mark of the command they answer, so each must be read before the next command goes out.
 */
#include "hylafax/client.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qxfax::hylafax {
namespace {

// Returns the server's reply as an error's tail: code and first line.
std::string Said(const Reply& reply) {
  // A one-line reply has no newline: find gives npos and substr keeps the whole text.
  return std::to_string(reply.code) + " " + reply.text.substr(0, reply.text.find('\n'));
}

}  // namespace

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error) {
  struct stat info{};
  if (stat(path.c_str(), &info) != 0) {
    error = "cannot read the password file " + path;
    return std::nullopt;
  }
  // Any group or other bit refuses the file, not just read: 0640 and 0610 fail, 0600 and 0400
  // pass.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = "the password file " + path + " may be read by others: chmod 600 it";
    return std::nullopt;
  }
  std::ifstream file(path);
  std::string line;
  // Only the first line counts: an empty one fails even when text follows below it.
  if (!file || !std::getline(file, line) || line.empty()) {
    error = "no password in the first line of " + path;
    return std::nullopt;
  }
  return line;
}

std::unique_ptr<Client> Client::Connect(const ServerSettings& settings, std::string& error) {
  std::unique_ptr<TcpStream> control =
      TcpStream::Connect(settings.host, settings.port, settings.connect_ms, error);
  if (!control) return nullptr;
  std::unique_ptr<Client> client(new Client(std::move(control), settings));
  // The greeting comes unasked; left unread, it would pass for the answer to USER.
  std::optional<Reply> greeting = client->ReadReply(error);
  if (!greeting) {
    error = "no greeting from the server: " + error;
    return nullptr;
  }
  if (greeting->code != 220) {
    error = "the server does not serve: " + Said(*greeting);
    return nullptr;
  }
  return client;
}

std::optional<Reply> Client::ReadReply(std::string& error) {
  char buffer[512];
  for (;;) {
    // Buffered replies come before the socket: if 150 and 226 arrive in one piece, Transfer's
    // second call finds 226 here instead of waiting for bytes that never come. Taking before the
    // error check also delivers replies completed ahead of a malformed one.
    if (std::optional<Reply> reply = parser_.Take()) return reply;
    if (!parser_.Error().empty()) {
      error = "the server's reply is refused: " + parser_.Error();
      return std::nullopt;
    }
    std::optional<size_t> got = control_->Receive(buffer, sizeof buffer, settings_.reply_ms, error);
    if (!got) return std::nullopt;
    if (*got == 0) {
      error = "the server closed the connection";
      return std::nullopt;
    }
    parser_.Feed(std::string_view(buffer, *got));
  }
}

bool Client::SendLine(Command command, std::string_view argument, std::string& error) {
  std::optional<std::string> line = CommandLine(command, argument, error);
  return line && control_->Send(*line, settings_.reply_ms, error);
}

std::optional<Reply> Client::Exchange(Command command, std::string_view argument,
                                      std::string& error) {
  if (!SendLine(command, argument, error)) return std::nullopt;
  std::optional<Reply> reply = ReadReply(error);
  if (!reply) return std::nullopt;
  // Success depends on the command: 331 must pass for USER, because Login looks for it in the
  // returned reply.
  if (!Succeeded(command, reply->code)) {
    // The password is never repeated back, even in the command's name.
    error = std::string(RowOf(command).word) + " refused: " + Said(*reply);
    return std::nullopt;
  }
  return reply;
}

bool Client::Login(std::string& error) {
  std::optional<Reply> user = Exchange(Command::USER, settings_.user, error);
  if (!user) return false;
  // Any other accepted code means no password is wanted, so PASS is skipped.
  if (user->code == 331) {
    if (!settings_.password) {
      error = "the server wants a password for " + settings_.user +
              "; give one in the settings or a password file";
      return false;
    }
    if (!Exchange(Command::PASS, *settings_.password, error)) return false;
  }
  // Binary type, stream mode and file structure: Transfer relies on stream mode, where closing the
  // data connection ends the file.
  return Exchange(Command::TYPE, "I", error) && Exchange(Command::MODE, "S", error) &&
         Exchange(Command::STRU, "F", error);
}

std::unique_ptr<TcpStream> Client::OpenData(std::string& error) {
  std::optional<Reply> reply = Exchange(Command::PASV, "", error);
  if (!reply) return nullptr;
  std::optional<DataPort> port = ParsePassive(reply->text, error);
  if (!port) return nullptr;
  // A data port elsewhere than the server we talk to would send our pages
  // to, or take a "fax" from, a third machine.
  if (port->address != control_->PeerAddress()) {
    error = "the server named a data port on another host, " + port->address;
    return nullptr;
  }
  return TcpStream::Connect(port->address, port->port, settings_.connect_ms, error);
}

// Connects the data port first, then sends the command, and moves the bytes between the opening
// and the final reply. If both pointers are given, upload wins; after a failure download may hold
// part of the content.
std::optional<Reply> Client::Transfer(Command command, std::string_view argument,
                                      const std::string* upload, std::string* download,
                                      std::string& error) {
  std::unique_ptr<TcpStream> data = OpenData(error);
  if (!data) return std::nullopt;
  if (!SendLine(command, argument, error)) return std::nullopt;
  std::optional<Reply> started = ReadReply(error);
  if (!started) return std::nullopt;
  // A refusal comes in place of the preliminary reply, so no second reply is awaited.
  if (!started->Preliminary()) {
    error = std::string(RowOf(command).word) + " refused: " + Said(*started);
    return std::nullopt;
  }
  if (upload) {
    if (!data->Send(*upload, settings_.reply_ms, error)) return std::nullopt;
  } else if (download) {
    char buffer[16384];
    for (;;) {
      std::optional<size_t> got = data->Receive(buffer, sizeof buffer, settings_.reply_ms, error);
      if (!got) return std::nullopt;
      if (*got == 0) break;
      // Checked before appending, so download never grows past the limit; a file of exactly
      // MAX_FILE_BYTES passes.
      if (download->size() + *got > MAX_FILE_BYTES) {
        error = "a file larger than " + std::to_string(MAX_FILE_BYTES) + " bytes";
        return std::nullopt;
      }
      download->append(buffer, *got);
    }
  }
  // The close is the file's end in stream mode.
  data.reset();
  // For an upload the server confirms only after seeing the end of the data, so this read must
  // follow the close.
  std::optional<Reply> reply = ReadReply(error);
  if (!reply) return std::nullopt;
  if (!Succeeded(command, reply->code)) {
    error = std::string(RowOf(command).word) + " failed: " + Said(*reply);
    return std::nullopt;
  }
  return reply;
}

std::optional<std::string> Client::StoreTemporary(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << file.rdbuf();
  std::string content = bytes.str();
  if (content.size() > MAX_FILE_BYTES) {
    error = path + " is larger than " + std::to_string(MAX_FILE_BYTES) + " bytes";
    return std::nullopt;
  }
  std::optional<Reply> reply = Transfer(Command::STOT, "", &content, nullptr, error);
  if (!reply) return std::nullopt;
  // "226 Transfer complete (FILE: /tmp/doc1.tif)."
  size_t at = reply->text.find("FILE: ");
  // "FILE: " is 6 characters, so the name starts at at + 6. In the example the closing bracket is
  // at at + 19, which leaves the 13 characters of /tmp/doc1.tif.
  size_t end = at == std::string::npos ? at : reply->text.find_first_of(")\n ", at + 6);
  if (at == std::string::npos || end == std::string::npos || end == at + 6) {
    error = "STOT's reply names no file: " + Said(*reply);
    return std::nullopt;
  }
  return reply->text.substr(at + 6, end - at - 6);
}

// Writes beside the target and renames, so local_path never shows a half-written file and an older
// one survives a failed download.
bool Client::Retrieve(const std::string& server_path, const std::string& local_path,
                      std::string& error) {
  std::string content;
  if (!Transfer(Command::RETR, server_path, nullptr, &content, error)) return false;
  std::string temporary = local_path + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open or write leaves the stream in a failed state, so this one test catches those
    // as well.
    if (!file.flush()) {
      error = "cannot write " + temporary;
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), local_path.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + local_path;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> Client::List(const std::string& folder, std::string& error) {
  std::string content;
  if (!Transfer(Command::LIST, folder, nullptr, &content, error)) return std::nullopt;
  return content;
}

void Client::Quit() {
  std::string ignored;
  // The reply is awaited but dropped along with any error, so the caller cannot tell whether the
  // server answered.
  if (SendLine(Command::QUIT, "", ignored)) ReadReply(ignored);
}

}  // namespace qxfax::hylafax
