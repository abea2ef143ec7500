/*
 * Keeps a board window in step with faxboard over TCP, on the caller's thread alone: bytes move
 * only while Come, Post or Await runs Pump. window_ is what the program sees, shadow_ what
 * faxboard is known to hold, and the difference between them is what Pump still has to send.
 * Incoming bytes are unescaped, put together into frames and handed to Take, which answers a HELLO
 * with the whole window and applies later updates to both arrays. Come has to succeed before codes
 * are posted.
 */
#include "tests/relay/dos_relay_stand_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/relay_port.h"

namespace qxfax::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never below 0, since poll takes a negative timeout as waiting for ever.
int LeftMs(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

DosRelayStandIn::DosRelayStandIn() {
  window_[board::COMMAND] = board::IDLE;
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one; getsockname then reads back which. On a
  // failure port_ keeps its -1, and the destructor closes whatever was opened.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listen_fd_, 1) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
}

DosRelayStandIn::~DosRelayStandIn() {
  if (fd_ >= 0) close(fd_);
  if (listen_fd_ >= 0) close(listen_fd_);
}

// The caller keeps offset plus length within the window.
void DosRelayStandIn::CopyIn(uint16_t offset, std::span<const uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) window_[offset + i] = bytes[i];
}

// Low byte first, as on a PC: 0x1234 puts 0x34 at offset and 0x12 behind it.
void DosRelayStandIn::WriteWord(uint16_t offset, uint16_t word) {
  window_[offset] = static_cast<uint8_t>(word);
  window_[offset + 1] = static_cast<uint8_t>(word >> 8);
}

bool DosRelayStandIn::Come(int wait_ms) {
  // Taken before the poll, so that waiting for the connection and waiting for the signature share
  // one wait_ms.
  auto end = Clock::now() + std::chrono::milliseconds(wait_ms);
  pollfd wait{listen_fd_, POLLIN, 0};
  if (poll(&wait, 1, wait_ms) <= 0) return false;
  fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd_ < 0) return false;
  // A program looks for the board's signature before it posts: a code
  // that stood before the board came up is one no board answers.
  auto found = [this] {
    return std::equal(board::SIGNATURE_TEXT, board::SIGNATURE_TEXT + board::SIGNATURE_LENGTH,
                      window_.begin() + board::SIGNATURE);
  };
  while (!(in_step_ && found()) && LeftMs(end) > 0) {
    if (!Pump(std::min(LeftMs(end), 20))) return false;
  }
  return in_step_ && found();
}

uint8_t DosRelayStandIn::Post(uint8_t code, int wait_ms) {
  // This only changes the window; the first Pump in Await sends it, after the other bytes written.
  window_[board::COMMAND] = code;
  return Await(code, wait_ms);
}

uint8_t DosRelayStandIn::Await(uint8_t code, int wait_ms) {
  auto end = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (window_[board::COMMAND] == code && LeftMs(end) > 0) {
    // A lost link ends the wait early, and COMMAND is returned as it stands.
    if (!Pump(std::min(LeftMs(end), 20))) break;
  }
  return window_[board::COMMAND];
}

bool DosRelayStandIn::Send(uint8_t type, uint8_t seq, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(relay::MAX_FRAME);
  // The room is made at full size for EncodeFrame to write into, then cut to the length it
  // returns. Each frame carries the current acknowledgement.
  frame.resize(relay::EncodeFrame(type, seq, session_.Ack(), payload, frame));
  std::vector<uint8_t> escaped;
  emulator::EscapeNullModem(frame, escaped);
  std::size_t at = 0;
  while (at < escaped.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the other end into an error here instead of a SIGPIPE that would end the test program.
    ssize_t n = ::send(fd_, escaped.data() + at, escaped.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool DosRelayStandIn::Pump(int wait_ms) {
  if (in_step_) {
    // The program's bytes, COMMAND alone and last, as the credits allow.
    std::array<uint8_t, relay::MAX_PAYLOAD> payload{};
    bool all = false;
    while (!all && session_.MaySend()) {
      relay::RunWriter writer(payload, 0);
      all = relay::AddChanges([this](uint16_t at) { return window_[at]; }, shadow_.data(), 0,
                              relay::WINDOW_LENGTH, writer);
      if (writer.Empty()) break;
      if (!Send(relay::UPDATE, session_.TakeSeq(), writer.Written())) return false;
    }
    // COMMAND waits until all other changes are out, so faxboard cannot see a code before the data
    // that goes with it. When the credits run out first, it stays different from the shadow and a
    // later Pump sends it.
    if (all && session_.MaySend() && window_[board::COMMAND] != shadow_[board::COMMAND]) {
      relay::RunWriter writer(payload, 0);
      writer.Add(board::COMMAND, std::span<const uint8_t>(&window_[board::COMMAND], 1));
      shadow_[board::COMMAND] = window_[board::COMMAND];
      if (!Send(relay::UPDATE, session_.TakeSeq(), writer.Written())) return false;
    }
  }
  pollfd wait{fd_, POLLIN, 0};
  if (poll(&wait, 1, wait_ms) > 0) {
    uint8_t bytes[4096];
    ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
    // Readable with 0 bytes means the other end closed. A poll that times out is no failure and
    // skips this.
    if (n <= 0) return false;
    std::vector<uint8_t> data;
    // An escape can be split between two reads, so its state is kept in a member from one call to
    // the next.
    emulator::UnescapeNullModem(std::span<const uint8_t>(bytes, static_cast<std::size_t>(n)),
                                escape_pending_, data);
    for (uint8_t byte : data) {
      if (reader_.Push(byte)) Take(reader_.Last());
    }
  }
  // Looked at after the sending and reading above, so a separate ACK goes out only when one is
  // still owed.
  if (in_step_ && session_.AckOwed()) return Send(relay::ACK, 0, {});
  return true;
}

void DosRelayStandIn::Take(const relay::Frame& frame) {
  if (frame.type == relay::HELLO && frame.length >= 1) {
    session_.Restart(true);
    // The snapshot carries the whole window, COMMAND included, so nothing counts as changed after
    // it. The first payload byte of the HELLO goes to the writer, which is why a HELLO without one
    // is not taken here.
    shadow_ = window_;
    std::array<uint8_t, relay::MAX_PAYLOAD> payload{};
    relay::RunWriter writer(payload, frame.payload[0]);
    writer.Add(0, window_);
    in_step_ = Send(relay::SNAPSHOT, 0, writer.Written());
    return;
  }
  // Writing both arrays keeps Pump from seeing faxboard's own bytes as changes and sending them
  // back.
  if (session_.Receive(frame) == relay::Session::Verdict::TAKE) {
    // faxboard's bytes land in the window and in what it is known to hold.
    relay::ApplyRuns(frame.Payload(), [this](uint16_t at, uint8_t byte) {
      window_[at] = shadow_[at] = byte;
    });
  }
}

}  // namespace qxfax::test
