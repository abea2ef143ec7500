// The client against a scripted server on a loopback socket: the good
// exchanges as HylaFAX 6.0.7 made them, and a server that hangs, goes
// away, or sends something else, each an error with its text and never a
// wait longer than the deadline.
#include "hylafax/client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace qxfax::hylafax {
namespace {

// One step of the server: the command line it waits for (empty: none),
// then the bytes it sends; close ends the connection after them, hang
// keeps it open and silent.
struct Step {
  // Serve only looks at whether this is empty: a non-empty text makes it read one line, which it
  // records without comparing. A test that cares about the exact command checks Heard().
  std::string expect;
  std::string send;
  bool close = false;
  bool hang = false;
};

// Serves a single connection from its own thread, following the script step by step. When the
// script runs out the thread ends, but the connection stays open until the destructor, so the
// client then meets silence and not a close.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Step> script) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    // The port was left at 0 for bind, so the system picked a free one; it is read back here for
    // Port().
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since Serve uses the listener and the script. A client may connect before
    // accept runs, because listen already queues it.
    thread_ = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    // The shutdowns wake a thread blocked in accept or recv, without which join could wait
    // forever. The descriptors are closed only after the join, so Serve never works on a closed or
    // reused number.
    shutdown(listener_, SHUT_RDWR);
    if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    if (connection_ >= 0) close(connection_);
  }
  uint16_t Port() const { return port_; }
  // The command lines the client sent.
  const std::vector<std::string>& Heard() const { return heard_; }

 private:
  void Serve() {
    connection_ = accept(listener_, nullptr, nullptr);
    if (connection_ < 0) return;
    for (const Step& step : script_) {
      if (!step.expect.empty()) {
        std::string line;
        // One byte at a time, so nothing past the newline is consumed and the next step finds its
        // own line whole. "USER qxfax\r\n" is recorded as "USER qxfax".
        char c;
        while (recv(connection_, &c, 1, 0) == 1 && c != '\n') line += c;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        heard_.push_back(line);
      }
      // MSG_NOSIGNAL turns a write to a client that has already gone into an error return; a
      // SIGPIPE would end the whole test program.
      send(connection_, step.send.data(), step.send.size(), MSG_NOSIGNAL);
      if (step.close) {
        // Ends the connection for the client but keeps the descriptor, which the destructor
        // closes.
        shutdown(connection_, SHUT_RDWR);
        return;
      }
      if (step.hang) {
        char c;
        // Discards whatever arrives and answers nothing, until the client closes or the destructor
        // shuts the connection down.
        while (recv(connection_, &c, 1, 0) == 1) {
        }
        return;
      }
    }
  }

  std::vector<Step> script_;
  int listener_ = -1;
  int connection_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::string> heard_;
};

const std::string kGreeting = "220 vm server (HylaFAX (tm) Version 6.0.7) ready.\r\n";

ServerSettings SettingsFor(const ScriptedServer& server) {
  ServerSettings settings;
  settings.port = server.Port();
  // Short deadlines keep the silent cases quick. The "no answer within 300 ms" case below expects
  // this very number in its text.
  settings.reply_ms = 300;
  settings.connect_ms = 300;
  return settings;
}

TEST(Client, LoginAsHylafaxAnswers) {
  ScriptedServer server({{"", kGreeting},
                         {"USER", "230 User qxfax logged in.\r\n"},
                         {"TYPE", "200 Type set to Image.\r\n"},
                         {"MODE", "200 Mode set to Stream.\r\n"},
                         {"STRU", "200 Structure set to File.\r\n"}});
  std::string error;
  std::unique_ptr<Client> client = Client::Connect(SettingsFor(server), error);
  ASSERT_TRUE(client) << error;
  EXPECT_TRUE(client->Login(error)) << error;
  client.reset();
  EXPECT_EQ(server.Heard(),
            (std::vector<std::string>{"USER qxfax", "TYPE I", "MODE S", "STRU F"}));
}

TEST(Client, APasswordGoesOnlyWhenAskedAndNeverIntoTheError) {
  ScriptedServer server({{"", kGreeting},
                         {"USER", "331 Password required for qxfax.\r\n"},
                         {"PASS", "530 Login incorrect.\r\n"}});
  ServerSettings settings = SettingsFor(server);
  settings.password = "s3cret-word";
  std::string error;
  std::unique_ptr<Client> client = Client::Connect(settings, error);
  ASSERT_TRUE(client) << error;
  EXPECT_FALSE(client->Login(error));
  EXPECT_NE(error.find("530 Login incorrect."), std::string::npos) << error;
  // The server's reply is quoted in the error, the password sent just before it is not.
  EXPECT_EQ(error.find("s3cret-word"), std::string::npos) << error;
}

TEST(Client, AskedForAPasswordItHasNotIsAnError) {
  ScriptedServer server({{"", kGreeting}, {"USER", "331 Password required for qxfax.\r\n"}});
  std::string error;
  std::unique_ptr<Client> client = Client::Connect(SettingsFor(server), error);
  ASSERT_TRUE(client) << error;
  EXPECT_FALSE(client->Login(error));
  EXPECT_NE(error.find("wants a password"), std::string::npos) << error;
}

TEST(Client, BadServersAreErrorsWithTheirReason) {
  struct Case {
    const char* name;
    std::vector<Step> script;
    const char* error;
  };
  // In a step, a third value of true closes the connection and a fourth keeps it open and silent.
  // The flood sends 5004 bytes with no line end and then hangs, so its expected error has to come
  // from the length and not from a finished line.
  const Case cases[] = {
      {"silent after connect", {{"", "", false, true}}, "no answer within 300 ms"},
      {"gone before the greeting", {{"", "", true}}, "closed the connection"},
      {"not HylaFAX", {{"", "SSH-2.0-OpenSSH_9.2\r\n"}}, "refused"},
      {"not serving", {{"", "421 Service not available.\r\n"}}, "does not serve: 421"},
      {"silent after a command", {{"", kGreeting}, {"USER", "", false, true}}, "no answer"},
      {"gone after a command", {{"", kGreeting}, {"USER", "", true}}, "closed the connection"},
      {"flood", {{"", kGreeting}, {"USER", "230-" + std::string(5000, 'x'), false, true}},
       "longer than"},
      {"refused command", {{"", kGreeting}, {"USER", "530 User unknown.\r\n"}},
       "USER refused: 530 User unknown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    std::string error;
    std::unique_ptr<Client> client = Client::Connect(SettingsFor(server), error);
    // A bad greeting can already fail Connect, which leaves no client; later failures show up in
    // Login. Both write to the same error string.
    if (client) client->Login(error);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(Client, NoServerAtThePortIsAnError) {
  // The inner scope destroys the server before the connect, so its port was valid a moment ago but
  // has no listener now.
  uint16_t port;
  { ScriptedServer gone({}); port = gone.Port(); }
  ServerSettings settings;
  settings.port = port;
  std::string error;
  EXPECT_FALSE(Client::Connect(settings, error));
  EXPECT_NE(error.find("cannot connect to 127.0.0.1:"), std::string::npos) << error;
}

TEST(Client, ADataPortOnAnotherHostIsRefused) {
  ScriptedServer server({{"", kGreeting},
                         {"PASV", "227 Entering passive mode (192,0,2,1,4,1)\r\n"}});
  std::string error;
  std::unique_ptr<Client> client = Client::Connect(SettingsFor(server), error);
  ASSERT_TRUE(client) << error;
  EXPECT_FALSE(client->List("recvq", error));
  EXPECT_NE(error.find("another host, 192.0.2.1"), std::string::npos) << error;
}

TEST(Client, PasswordFiles) {
  std::string path = ::testing::TempDir() + "hylafax_password";
  {
    FILE* file = fopen(path.c_str(), "w");
    fputs("word\nsecond line\n", file);
    fclose(file);
  }
  std::string error;
  // Set explicitly because the mode fopen gives depends on the umask. 0644 lets group and others
  // read, which is refused; 0600 leaves the owner alone and is accepted.
  chmod(path.c_str(), 0644);
  EXPECT_FALSE(ReadPasswordFile(path, error));
  EXPECT_NE(error.find("read by others"), std::string::npos) << error;
  chmod(path.c_str(), 0600);
  // Only the first line counts, without its newline.
  EXPECT_EQ(ReadPasswordFile(path, error), "word") << error;
  unlink(path.c_str());
  EXPECT_FALSE(ReadPasswordFile(path, error));
}

}  // namespace
}  // namespace qxfax::hylafax
