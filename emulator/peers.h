// Peer boards: faxboards that find each other through a folder of Unix
// sockets, one per board, named after the board's number. A board that
// dials a peer's number hands the fax to it; the peer offers it to its own
// program as an incoming call.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "emulator/board.h"
#include "emulator/fax_receive.h"
#include "emulator/incoming.h"
#include "emulator/line.h"
#include "emulator/peer_protocol.h"

namespace qxfax::emulator {

// Whether number may name a peer: 1 to 40 of 0-9 A-Z a-z + - # *, so that
// a dialled number never reaches outside the peers' folder.
bool IsPeerNumber(const std::string& number);

class PeerFolder {
 public:
  explicit PeerFolder(std::string dir) : dir_(std::move(dir)) {}
  const std::string& Dir() const { return dir_; }
  // Creates the folder (mode 0700) when it is missing and checks that it is
  // this user's own. Returns whether it is; when not, error says why.
  bool Prepare(std::string& error) const;
  std::string SocketPath(const std::string& number) const { return dir_ + "/" + number + ".sock"; }

 private:
  std::string dir_;
};

// REFUSED: a peer is there, on another kind of line (a report line says so).
enum class DialResult { CONNECTED, BUSY, NO_PEER, REFUSED };

// A dialled peer: its socket and what it called itself.
struct PeerLine {
  int fd = -1;
  StationId remote{};
};

// Calls the peer listening at path on a line of kind. On CONNECTED line
// holds the socket, for the caller to close. Every send and read waits a
// bounded time, and gives up as soon as stop (when given) is set.
DialResult DialPeer(const std::string& path, const StationId& own_id, LineKind kind,
                    PeerLine& line, const Report& report, const std::atomic<bool>* stop = nullptr);
// The same on a bytes line, far holding the call on CONNECTED, so that a
// peer that is stopped or wedged never holds the board, or faxboard's own
// stop, for ever; such a call ends as a failed one, after a report line.
DialResult DialPeer(const std::string& path, const StationId& own_id,
                    std::unique_ptr<FarEnd>& far, const Report& report,
                    const std::atomic<bool>* stop = nullptr);
// Returns the far end of a bytes call on a dialled line; it owns line.fd.
std::unique_ptr<FarEnd> MakeByteCall(PeerLine line, const std::atomic<bool>* stop, Report report);

// Answers the peers that dial this board, on a thread of its own.
class PeerListener {
 public:
  PeerListener(std::string path, StationId own_id, IncomingQueue& queue, Report report);
  ~PeerListener();
  // From now on the board answers on a fax line (context.line.kind) and
  // keeps what it receives in context.inbox; without, on a bytes line.
  // Before Start.
  void SetFaxLine(const FaxReceiveContext* context) { fax_ = context; }
  // Binds the socket and starts answering. Returns whether it answers;
  // when not, error says why.
  bool Start(std::string& error);
  void Stop();

 private:
  void Serve();
  void Answer(int fd);
  void TakeBytes(int fd, IncomingCall call);

  std::string path_;
  StationId own_id_;
  IncomingQueue& queue_;
  Report report_;
  const FaxReceiveContext* fax_ = nullptr;
  int listen_fd_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace qxfax::emulator
