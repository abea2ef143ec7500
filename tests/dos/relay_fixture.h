// The fixture of relay.com's tests: DOSBox with COM1 on a nullmodem that
// listens at a port of the test's own, and a faxboard serving the relay's
// window over it, beside the DOS fixture's Linux programs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/dos/dos_fixture.h"

namespace qxfax::test {

// Returns a TCP port on the loopback that nobody listens on just now.
int FreePort();

// What relay.com says when faxboard answers at its install.
constexpr const char* RELAY_INSTALLED =
    "relay: the board's window is at segment d000, relayed over COM1\r\nrelay: faxboard answers\r\n";

class RelayOnDos : public DosEndToEnd {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts faxboard on the relay's link, its outbox "relayed" and its peers
  // in the test's folder; connects to link_port (DOSBox's, unless a proxy
  // stands between). Returns once it serves.
  void StartRelayedBoard(std::vector<std::string> args, int link_port = -1);
  // Runs the lines in DOSBox between relay.com's install (INSTALL.TXT) and
  // its removal (REMOVE.TXT), the exit status of the last one in
  // STATUS.TXT; returns whether DOSBox ran them to the end.
  bool DosRelayed(std::vector<std::string> lines);
  // Runs the lines as they are, COM1 on the nullmodem, on DOSBox's core
  // (RunDosBox), for at most seconds.
  bool DosOnTheLink(const std::vector<std::string>& lines, int seconds = DOSBOX_SECONDS,
                    const std::string& core = "auto");
  std::string RelayedLog();
  // The relayed board's record of its first fax.
  std::string RelayedRecord();

  int port_ = -1;  // where DOSBox's nullmodem listens
  std::unique_ptr<Process> relayed_;
};

}  // namespace qxfax::test
