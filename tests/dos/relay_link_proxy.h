// A TCP proxy between faxboard and DOSBox's nullmodem that can cut the
// link in the middle of what the relay sends, as a cable pulled out, and
// later take a connection again, as the cable put back.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

namespace qxfax::test {

class LinkProxy {
 public:
  // Listens on the loopback at a port of its own for faxboard; each
  // connection it takes it joins to DOSBox's nullmodem at dosbox_port.
  explicit LinkProxy(int dosbox_port);
  ~LinkProxy();
  LinkProxy(const LinkProxy&) = delete;
  LinkProxy& operator=(const LinkProxy&) = delete;

  // Returns the port faxboard connects to, or -1 when it could not listen.
  int Port() const { return port_; }
  // After limit more bytes from DOSBox the proxy closes both sides and
  // takes no connection until Reconnect(); the count starts now.
  void CutAfter(std::size_t limit);
  // Returns whether the cut has happened.
  bool Cut() const { return cut_.load(); }
  // Takes connections again, with no cut ahead.
  void Reconnect();
  // Returns the bytes that came from DOSBox (the relay's frames) so far.
  std::size_t FromDosbox() const { return from_dosbox_.load(); }

 private:
  void Serve();

  int listen_fd_ = -1;
  int port_ = -1;
  int dosbox_port_;
  std::mutex mutex_;
  std::size_t cut_at_ = 0;  // a count of FromDosbox(); 0 for no cut
  std::atomic<bool> cut_{false};
  std::atomic<std::size_t> from_dosbox_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qxfax::test
