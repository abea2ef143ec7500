// A session with hfaxd: one control connection, every exchange a command
// and its reply under a deadline, files over passive data connections. Each
// call is one short exchange (or a few), so a caller on the board's thread
// is held for milliseconds on a healthy server and at most reply_ms on one
// that hangs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hylafax/commands.h"
#include "hylafax/reply.h"
#include "hylafax/tcp_stream.h"

namespace qxfax::hylafax {

struct ServerSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 4559;  // hfaxd's port for this protocol
  std::string user = "qxfax";
  // A password only when the server asks one; never written to a log or an
  // error text.
  std::optional<std::string> password;
  int connect_ms = 5000;
  int reply_ms = 10000;
};

// The largest file this client takes off a data connection: a received
// fax of many fine pages is a few MB.
constexpr size_t MAX_FILE_BYTES = 64u << 20;

// Returns the password in the first line of the file at path, or nothing
// with error; a file others than its owner may read is refused, since the
// password would be theirs too.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& error);

class Client {
 public:
  // Returns a client connected to the server, past its 220 greeting, or
  // nullptr with error.
  static std::unique_ptr<Client> Connect(const ServerSettings& settings, std::string& error);

  // Returns whether the user is logged in and files go as bytes (TYPE I,
  // MODE S, STRU F).
  bool Login(std::string& error);

  // Returns the reply to command with argument when its code says it went;
  // nothing with error otherwise (the error holds the server's reply).
  std::optional<Reply> Exchange(Command command, std::string_view argument, std::string& error);

  // Returns the server's name for the local file at path, stored with STOT,
  // or nothing with error.
  std::optional<std::string> StoreTemporary(const std::string& path, std::string& error);
  // Returns whether the server's file at server_path is now at local_path
  // (written whole to a temporary name, then renamed into place).
  bool Retrieve(const std::string& server_path, const std::string& local_path,
                std::string& error);
  // Returns the listing of folder (in the format RCVFMT or JOBFMT set), or
  // nothing with error.
  std::optional<std::string> List(const std::string& folder, std::string& error);

  // Ends the session politely; the connection closes either way.
  void Quit();

 private:
  explicit Client(std::unique_ptr<TcpStream> control, const ServerSettings& settings)
      : control_(std::move(control)), settings_(settings) {}
  std::optional<Reply> ReadReply(std::string& error);
  bool SendLine(Command command, std::string_view argument, std::string& error);
  // Opens a passive data connection; nullptr with error.
  std::unique_ptr<TcpStream> OpenData(std::string& error);
  // Runs a command whose file comes or goes on data: write sends upload, or
  // the bytes that come are kept in download. Returns the final reply.
  std::optional<Reply> Transfer(Command command, std::string_view argument,
                                const std::string* upload, std::string* download,
                                std::string& error);

  std::unique_ptr<TcpStream> control_;
  ServerSettings settings_;
  ReplyParser parser_;
};

}  // namespace qxfax::hylafax
