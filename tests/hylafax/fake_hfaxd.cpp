/*
 * Plays an hfaxd server inside the test process, on one thread that takes one control session at a
 * time. Serve accepts a connection and Talk reads it line by line, notes each line, then acts out
 * the chosen fault or sends what Answer returns. Documents and listings travel over a second
 * listener: PASV names its port, and STOT, LIST and RETR then accept the client's connection
 * there. Tests set and read the shared state while the thread runs, so mutex_ guards the job's
 * script, the fault, the recvq and the record of what was heard.
 */
#include "tests/hylafax/fake_hfaxd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace qxfax::test {

namespace {

// Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads back
// into port, so test runs side by side do not collide.
int Listen(uint16_t& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 8);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Waits for a connection on fd for up to 2 s; -1 when none came.
int AcceptSoon(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 2000) != 1) return -1;
  return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

bool SendAllBytes(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a connection the client has closed into an error, where
    // SIGPIPE would end the whole test process. send may take only part of the bytes, hence the
    // loop.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Both listeners are open and port_ is set before the thread starts, so Port needs no lock and a
// client may connect at once: the backlog holds it until Serve accepts.
FakeHfaxd::FakeHfaxd() {
  listener_ = Listen(port_);
  uint16_t data_port = 0;
  data_listener_ = Listen(data_port);
  thread_ = std::thread([this] { Serve(); });
}

FakeHfaxd::~FakeHfaxd() {
  // The order matters: the flag is up before shutdown wakes the poll in Serve, and the descriptors
  // are closed only after the join, when the thread can no longer use them.
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
  close(data_listener_);
}

void FakeHfaxd::EndJob(std::string state, std::string status, unsigned after_polls) {
  std::lock_guard lock(mutex_);
  end_state_ = std::move(state);
  end_status_ = std::move(status);
  end_after_ = after_polls;
}

void FakeHfaxd::SetFault(std::string fault_at, Fault fault) {
  std::lock_guard lock(mutex_);
  fault_at_ = std::move(fault_at);
  fault_ = fault;
}

void FakeHfaxd::AddReceived(Received fax) {
  std::lock_guard lock(mutex_);
  received_.push_back(std::move(fax));
}

std::vector<std::string> FakeHfaxd::Heard() {
  std::lock_guard lock(mutex_);
  return heard_;
}

unsigned FakeHfaxd::Stored() {
  std::lock_guard lock(mutex_);
  return stored_;
}

std::string FakeHfaxd::LastStored() {
  std::lock_guard lock(mutex_);
  return last_stored_;
}

void FakeHfaxd::Serve() {
  // One session at a time, as our client makes them.
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    ++connections_;
    Talk(fd);
    close(fd);
  }
}

void FakeHfaxd::Talk(int fd) {
  if (!SendAllBytes(fd, "220 fake server (HylaFAX (tm) Version 6.0.7) ready.\r\n")) return;
  std::string line;
  while (!stopping_) {
    pollfd p{fd, POLLIN, 0};
    // A wait without input only goes back to look at stopping_, so the destructor's join is not
    // held up by an idle session; line keeps a half-read command meanwhile.
    if (poll(&p, 1, 100) == 0) continue;
    char c;
    if (recv(fd, &c, 1, 0) != 1) return;
    if (c != '\n') {
      line += c;
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Fault fault = Fault::NONE;
    {
      // The line is noted before its fault acts, so Heard also shows a command that got no answer.
      // The fault is copied out of the lock, since a hang under it would block the test's own
      // calls.
      std::lock_guard lock(mutex_);
      heard_.push_back(line);
      if (fault_ != Fault::NONE && line.rfind(fault_at_, 0) == 0) fault = fault_;
    }
    switch (fault) {
      case Fault::HANG:
        // Silent until the client gives up and closes, or the test ends.
        while (!stopping_) {
          pollfd q{fd, POLLIN, 0};
          if (poll(&q, 1, 100) == 1 && recv(fd, &c, 1, 0) != 1) return;
        }
        return;
      case Fault::CLOSE:
        return;
      case Fault::NONSENSE:
        SendAllBytes(fd, "HTTP/1.1 400 Bad Request\r\n\r\n");
        return;
      case Fault::NONE:
        break;
    }
    // For a transfer, Answer has already sent the 150 reply on fd and moved the data; what it
    // returns is the closing reply.
    std::string reply = Answer(line, fd);
    if (!SendAllBytes(fd, reply)) return;
    line.clear();
  }
}

std::string FakeHfaxd::OpenPassive() {
  // A data connection a session left when it broke off is no part of this
  // one.
  for (pollfd p{data_listener_, POLLIN, 0}; poll(&p, 1, 0) == 1;) {
    int stale = accept4(data_listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (stale < 0) break;
    close(stale);
  }
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(data_listener_, reinterpret_cast<sockaddr*>(&address), &length);
  // Passive mode gives the port as two bytes, the high one first: port 40000 becomes 156,64, as
  // 156 * 256 + 64 = 40000.
  uint16_t port = ntohs(address.sin_port);
  return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
         std::to_string(port & 0xFF) + ")\r\n";
}

bool FakeHfaxd::SendData(const std::string& bytes) {
  int data = AcceptSoon(data_listener_);
  if (data < 0) return false;
  bool sent = SendAllBytes(data, bytes);
  close(data);
  return sent;
}

bool FakeHfaxd::TakeData(std::string& bytes) {
  int data = AcceptSoon(data_listener_);
  if (data < 0) return false;
  char chunk[4096];
  for (ssize_t n; (n = recv(data, chunk, sizeof chunk, 0)) > 0;) bytes.append(chunk, n);
  close(data);
  return true;
}

std::string FakeHfaxd::Answer(const std::string& line, int fd) {
  std::string word = line.substr(0, line.find(' '));
  std::string argument = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  if (word == "USER") return "230 User logged in.\r\n";
  if (word == "TYPE" || word == "MODE" || word == "STRU" || word == "RCVFMT" || word == "NOOP") {
    return "200 Ok.\r\n";
  }
  if (word == "PASV") return OpenPassive();
  if (word == "QUIT") return "221 Goodbye.\r\n";
  if (word == "STOT") {
    SendAllBytes(fd, "150 FILE: /tmp/doc1.tif (Opening new data connection).\r\n");
    std::string bytes;
    if (!TakeData(bytes)) return "426 Data connection closed.\r\n";
    // The lock is taken only after the transfer, which can wait 2 s for a connection, so that
    // Heard and Stored do not block on it.
    std::lock_guard lock(mutex_);
    ++stored_;
    last_stored_ = std::move(bytes);
    return "226 Transfer complete (FILE: /tmp/doc1.tif).\r\n";
  }
  if (word == "JNEW") return "200 New job created: jobid: 7 groupid: 7.\r\n";
  if (word == "JOB") return "200 Current job: jobid 7 groupid 7.\r\n";
  if (word == "JSUBM") return "200 Job 7 submitted.\r\n";
  if (word == "JKILL") return argument == "7" ? "200 Job 7 killed.\r\n" : "503 Unknown job.\r\n";
  if (word == "JPARM") {
    std::lock_guard lock(mutex_);
    // This is worked out before the poll is counted: with end_after_ at 2, the first two STATE
    // polls answer ACTIVE and the third gives end_state_. STATUS and NPAGES follow the same count
    // without adding to it.
    bool ended = state_polls_ >= end_after_;
    if (argument == "STATE") {
      ++state_polls_;
      return "213 " + std::string(ended ? end_state_ : "ACTIVE") + "\r\n";
    }
    if (argument == "STATUS") return "213 " + (ended ? end_status_ : std::string()) + "\r\n";
    if (argument == "NPAGES") return std::string("213 ") + (ended && end_state_ == "DONE" ? "1" : "0") + "\r\n";
    if (argument == "TOTPAGES") return "213 1\r\n";
    return "213 Ok.\r\n";
  }
  if (word == "LIST") {
    std::string listing;
    {
      std::lock_guard lock(mutex_);
      for (const Received& fax : received_) {
        listing += " |" + std::to_string(fax.pages) + "|19Jun24 12:00|" + fax.name + "|" +
                   fax.sender + "\r\n";
      }
    }
    SendAllBytes(fd, "150 Opening new data connection for \"recvq\".\r\n");
    if (!SendData(listing)) return "426 Data connection closed.\r\n";
    return "226 Transfer complete.\r\n";
  }
  if (word == "RETR") {
    std::string file;
    {
      std::lock_guard lock(mutex_);
      for (const Received& fax : received_) {
        if ("recvq/" + fax.name == argument) file = fax.file;
      }
    }
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) return "550 " + argument + ": No such file.\r\n";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SendAllBytes(fd, "150 Opening new data connection for \"" + argument + "\".\r\n");
    if (!SendData(bytes)) return "426 Data connection closed.\r\n";
    return "226 Transfer complete.\r\n";
  }
  return "500 " + word + ": Command not recognized.\r\n";
}

}  // namespace qxfax::test
