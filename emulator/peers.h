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
#include "emulator/incoming.h"
#include "emulator/line.h"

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

enum class DialResult { CONNECTED, BUSY, NO_PEER };

// Calls the peer listening at path. On CONNECTED far holds the call.
// Every send and read of the call waits a bounded time, and gives up as
// soon as stop (when given) is set, so that a peer that is stopped or
// wedged never holds the board, or faxboard's own stop, for ever; such a
// call ends as a failed one, after a report line.
DialResult DialPeer(const std::string& path, const StationId& own_id,
                    std::unique_ptr<FarEnd>& far, const Report& report,
                    const std::atomic<bool>* stop = nullptr);

// Answers the peers that dial this board, on a thread of its own.
class PeerListener {
 public:
  PeerListener(std::string path, StationId own_id, IncomingQueue& queue, Report report);
  ~PeerListener();
  // Binds the socket and starts answering. Returns whether it answers;
  // when not, error says why.
  bool Start(std::string& error);
  void Stop();

 private:
  void Serve();
  void Answer(int fd);

  std::string path_;
  StationId own_id_;
  IncomingQueue& queue_;
  Report report_;
  int listen_fd_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace qxfax::emulator
