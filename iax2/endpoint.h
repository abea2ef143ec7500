// One IAX2 call at a time, placed or answered, carrying 16-bit linear
// voice in 20-ms frames. The owner hands datagrams in and takes those to
// send, and pushes the time in: nothing here reads a clock or a socket, so
// a test can play the far end frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "iax2/frame.h"
#include "iax2/jitter_queue.h"
#include "iax2/line_settings.h"

namespace qxfax::iax2 {

// An IPv4 address and UDP port, in host order.
struct Address {
  uint32_t ipv4 = 0;
  uint16_t port = 0;
  bool operator==(const Address&) const = default;
};

struct Datagram {
  Address to;
  std::vector<uint8_t> bytes;
};

enum class CallState {
  IDLE,       // no call yet
  DIALING,    // NEW sent, no ACCEPT yet (an AUTHREQ may come first)
  ACCEPTED,   // the far end took the call and will ring
  RINGING,    // placed: the far end rings; answering: our line rings, Answer() takes it
  CHALLENGED, // answering: AUTHREQ sent, waiting for the caller's AUTHREP
  UP,         // answered; voice flows
  ENDED,      // hung up, rejected or given up; EndReason() says which
};

// Returns the state's name for the log: "DIALING".
const char* CallStateName(CallState state);

using LogSink = std::function<void(const std::string&)>;

// How often our voice goes as a full frame however its mini frames' time
// stands. The 16-bit wrap alone is not enough: iaxmodem's IAX2 code takes a
// mini frame more than 50 s past the last full frame it had for one from
// before a wrap, sets its time back 65.536 s and drops it as late, so a call
// of ours lost its audio 50 s in. A multiple of it falls on each wrap.
constexpr uint32_t FULL_VOICE_EVERY_MS = 1u << 14;

class Endpoint {
 public:
  explicit Endpoint(LineSettings settings, LogSink log = {});

  // Places a call to number at peer. Returns false, with error, while a
  // call is on.
  bool Dial(const Address& peer, const std::string& number, uint32_t now_ms, std::string& error);
  // Whether a NEW from outside starts a call (it rings; Answer() takes it).
  void Listen(bool on) { listening_ = on; }
  // Answers a call that rings here. Returns false when none does.
  bool Answer(uint32_t now_ms);
  // Ends the call from our side; the HANGUP goes until it is acknowledged.
  void Hangup(uint32_t now_ms);

  // A datagram from the network. Malformed ones are dropped.
  void Receive(std::span<const uint8_t> datagram, const Address& from, uint32_t now_ms);
  // Sends again what was not acknowledged, gives the call up when the far
  // end stays silent. Call it often (every 20 ms is plenty).
  void Poll(uint32_t now_ms);
  // Returns the datagrams to send since the last call, in order.
  std::vector<Datagram> TakeOutgoing();

  // The next 20 ms of our audio; dropped unless the call is UP.
  void SendVoice(std::span<const int16_t, VOICE_SAMPLES> samples);
  // The next 20 ms of the far end's audio, silence when none is due.
  // Returns whether it came from the network.
  bool TakeVoice(std::span<int16_t, VOICE_SAMPLES> samples);

  CallState State() const { return state_; }
  bool Placed() const { return placed_; }
  const std::string& EndReason() const { return end_reason_; }
  // Answering: what the caller's NEW said.
  const std::string& CalledNumber() const { return called_number_; }
  const std::string& CallingNumber() const { return calling_number_; }
  const std::string& CallingName() const { return calling_name_; }
  const Address& Peer() const { return peer_; }
  const JitterQueue& Queue() const { return jitter_; }
  // Full frames sent again for want of an acknowledgement, in this call.
  unsigned Retransmissions() const { return retransmissions_; }

 private:
  struct Pending {
    std::vector<uint8_t> bytes;
    uint8_t oseqno;
    uint32_t timestamp;
    uint32_t sent_ms;
    uint32_t wait_ms;
    unsigned tries;
  };

  void StartCall(const Address& peer, uint32_t now_ms);
  void SetState(CallState state, const std::string& why);
  void End(const std::string& reason);
  void Log(const std::string& line) const;
  uint32_t NextTimestamp();
  void SendFull(FrameType type, uint32_t subclass, std::vector<uint8_t> payload,
                std::optional<uint32_t> timestamp = std::nullopt);
  void SendIax(IaxCommand command, std::vector<uint8_t> payload = {},
               std::optional<uint32_t> timestamp = std::nullopt);
  void SendControl(ControlCommand command);
  void SendAck(const FullFrame& frame);
  void SendOneOff(const Address& to, const FullFrame& frame);
  void Acknowledged(uint8_t iseqno);
  void HandleFull(const FullFrame& frame, const Address& from);
  void HandleNew(const FullFrame& frame, const Address& from);
  void HandleCommand(const FullFrame& frame);
  void HandleIax(const FullFrame& frame);
  void HandleControl(const FullFrame& frame);
  void TakeAudio(uint32_t timestamp, std::span<const uint8_t> payload);
  void Accept();

  LineSettings settings_;
  LogSink log_;
  bool listening_ = false;
  CallState state_ = CallState::IDLE;
  bool placed_ = false;
  std::string end_reason_;
  std::string called_number_, calling_number_, calling_name_;
  std::string challenge_;

  Address peer_;
  uint16_t our_call_ = 0;
  uint16_t peer_call_ = 0;
  uint16_t next_call_ = 1;
  uint32_t now_ms_ = 0;
  uint32_t start_ms_ = 0;
  uint32_t last_timestamp_ = 0;
  uint8_t oseqno_ = 0;
  uint8_t iseqno_ = 0;
  std::vector<Pending> pending_;
  std::vector<Datagram> outgoing_;
  unsigned retransmissions_ = 0;

  bool voice_started_ = false;
  uint32_t voice_timestamp_ = 0;       // ours, for the next frame
  uint32_t peer_voice_timestamp_ = 0;  // the far end's last, full width
  JitterQueue jitter_;
};

}  // namespace qxfax::iax2
