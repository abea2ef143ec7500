// One end of a fax call: T.30 over modem audio (AudioCall) or over T.38
// IFP packets (T38Call). The owner pushes line audio or packets in and the
// passage of time with them; nothing here reads a clock or starts a thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "t30/events.h"
#include "t30/settings.h"

namespace qxfax::t30 {

class Session;

// What both kinds of end share: the call's state, its pages, its end.
class FaxCall {
 public:
  virtual ~FaxCall();
  FaxCall(const FaxCall&) = delete;
  FaxCall& operator=(const FaxCall&) = delete;

  // CALLER: one more document after those already given. It is sent only
  // when it arrives before the page now on the line is over: T.30 asks for
  // the next document right then and cannot be made to wait.
  void AddDocument(const std::string& path);
  // Ends the call now, as a hang-up does; the end is reported as any other.
  void Hangup();

  // Returns whether phase E has come.
  bool Done() const;
  // Returns the end, once Done().
  const std::optional<CallEnd>& End() const;
  // Returns the line audio the call has seen so far, in seconds.
  double LineSeconds() const;
  const CallSettings& Settings() const;

 protected:
  explicit FaxCall(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

// An end on an analogue line: 20-ms frames of 8 kHz audio each way.
class AudioCall : public FaxCall {
 public:
  // Returns the end, or nullptr when settings are refused or SpanDSP cannot
  // start (error says why).
  static std::unique_ptr<AudioCall> Create(const CallSettings& settings, CallObserver observer,
                                           std::string& error);
  ~AudioCall() override;

  // The next frame this end sends. Silence once the call is over.
  void Transmit(std::span<int16_t, FRAME_SAMPLES> out);
  // The next frame from the line; this is what moves the call's time on.
  void Receive(std::span<const int16_t, FRAME_SAMPLES> in);

 private:
  using FaxCall::FaxCall;
};

// One T.38 IFP packet with the sequence number it travels under.
struct T38Packet {
  uint16_t sequence = 0;
  std::vector<uint8_t> ifp;
};
using SendPacket = std::function<void(const T38Packet&)>;

// An end on T.38: packets out through send, packets in through Take.
class T38Call : public FaxCall {
 public:
  // Returns the end, or nullptr with error. send is called from inside
  // Advance and Take, settings.t38_redundancy times for each packet.
  static std::unique_ptr<T38Call> Create(const CallSettings& settings, CallObserver observer,
                                         SendPacket send, std::string& error);
  ~T38Call() override;

  // Moves the call's time on by samples (at 8 kHz).
  void Advance(unsigned samples);
  // A packet from the far end; a sequence number already taken is dropped.
  void Take(const T38Packet& packet);

 private:
  using FaxCall::FaxCall;
};

// A packet as bytes between processes: the sequence number in two bytes,
// most significant first, then the IFP packet.
std::vector<uint8_t> EncodePacket(const T38Packet& packet);
// Returns the packet in bytes, or nothing when they are too short to be one.
std::optional<T38Packet> DecodePacket(std::span<const uint8_t> bytes);

}  // namespace qxfax::t30
