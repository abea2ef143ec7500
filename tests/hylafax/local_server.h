// tools/hylafax-local for a test: a HylaFAX server with its iaxmodems on
// ports and ttys of the test's own, so that tests running at once, or a
// killed run's leftovers, never meet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qxfax::test {

// One of the server's iaxmodems: its tty (HylaFAX's name for the modem),
// its fax number, the UDP port it takes IAX2 calls on.
struct LocalModem {
  std::string tty;
  std::string number;
  uint16_t udp_port = 0;
};

// What an instance of the script takes, as it records it in FOLDER/server.
struct LocalRecord {
  uint16_t port = 0;
  // Ports the instance leaves to its client; both 0 for instance 0.
  uint16_t spare_first = 0;
  uint16_t spare_last = 0;
  // The start of the instance's tty names; a client's own modem beside the
  // server's may take this and a letter the server's modems do not use.
  std::string tty_prefix;
  std::vector<LocalModem> modems;
};

// Returns the record parsed from the script's FOLDER/server or its
// `names` output, or nothing when a line is not one it writes or the port
// or a modem is missing.
std::optional<LocalRecord> ParseLocalRecord(const std::string& text);

// Returns the script's output and exit status, run with HYLAFAX_LOCAL_INSTANCE
// set to instance (HYLAFAX_LOCAL_PORT and HYLAFAX_LOCAL_IAX_PORT unset, so
// the instance alone decides) and the given arguments.
struct ScriptRun {
  int status = -1;
  std::string output;
};
ScriptRun RunLocalScript(int instance, const std::string& arguments);

// The instance no LocalServer takes: the test that holds what an instance
// needs, to see the script refuse it, would otherwise meet a server of a
// test running beside it.
constexpr int REFUSALS_INSTANCE = 49;

// The script's exit status when an instance's ports or ttys are taken.
constexpr int LOCAL_TAKEN = 3;

class LocalServer {
 public:
  // Brings the server up in folder (HylaFAX's uucp user must reach it) on
  // the first free instance, trying each from one the process's PID picks.
  // Returns whether it is up; error says why not.
  bool Up(const std::string& folder, std::string& error);
  // Takes it down by PID; returns whether the script said so.
  bool Down(std::string& error);

  bool up() const { return up_; }
  int instance() const { return instance_; }
  const LocalRecord& record() const { return record_; }
  uint16_t port() const { return record_.port; }
  // "127.0.0.1:PORT", as faxboard's --hylafax and sendfax's -h take it.
  std::string Server() const;
  const std::string& folder() const { return folder_; }

 private:
  bool up_ = false;
  int instance_ = -1;
  std::string folder_;
  LocalRecord record_;
};

}  // namespace qxfax::test
