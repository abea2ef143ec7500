// A stand-in for hfaxd on a loopback port, for the HylaFAX line's tests:
// it answers the commands our client sends as HylaFAX 6.0.7 does, with a
// job that ends as the test says, a recvq the test fills, and the faults
// of a bad server (silent, gone, or answering nonsense) at a chosen command.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qxfax::test {

class FakeHfaxd {
 public:
  // What the server does at fault_at, the first command line that begins
  // with that word.
  enum class Fault { NONE, HANG, CLOSE, NONSENSE };

  struct Received {
    std::string name;    // in recvq
    std::string sender;  // the far end's TSI
    unsigned pages = 1;
    std::string file;    // the local file RETR sends
  };

  FakeHfaxd();
  ~FakeHfaxd();
  FakeHfaxd(const FakeHfaxd&) = delete;
  FakeHfaxd& operator=(const FakeHfaxd&) = delete;

  uint16_t Port() const { return port_; }

  // The job ends in state ("DONE" or "FAILED") with status after this many
  // polls of JPARM STATE.
  void EndJob(std::string state, std::string status, unsigned after_polls = 2);
  void SetFault(std::string fault_at, Fault fault);
  void AddReceived(Received fax);

  // The command lines heard, on every connection, in order.
  std::vector<std::string> Heard();
  // How many documents were stored with STOT, and the bytes of the last.
  unsigned Stored();
  std::string LastStored();
  unsigned Connections() const { return connections_; }

 private:
  void Serve();
  void Talk(int fd);
  // Returns the reply to line; sets data_out for a RETR or LIST.
  std::string Answer(const std::string& line, int fd);
  std::string OpenPassive();
  bool SendData(const std::string& bytes);
  bool TakeData(std::string& bytes);

  int listener_ = -1;
  int data_listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<unsigned> connections_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> heard_;
  std::string end_state_ = "DONE";
  std::string end_status_;
  unsigned end_after_ = 2;
  unsigned state_polls_ = 0;
  std::string fault_at_;
  Fault fault_ = Fault::NONE;
  std::vector<Received> received_;
  unsigned stored_ = 0;
  std::string last_stored_;
  std::string current_parameter_;
};

}  // namespace qxfax::test
