// The far end of a call, played frame by frame: it numbers what it sends
// as a real peer does, reads back what the endpoint sent, and moves the
// time on. No socket, no clock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "iax2/elements.h"
#include "iax2/endpoint.h"
#include "iax2/frame.h"

namespace qxfax::test {

class ScriptedPeer {
 public:
  static constexpr iax2::Address ADDRESS{0x7F000001, 4570};
  static constexpr uint16_t CALL = 0x0415;

  explicit ScriptedPeer(iax2::Endpoint& endpoint) : endpoint_(endpoint) {}

  // Returns the next frame of ours, numbered in our sequence (which moves
  // on unless it is an ACK), to the endpoint's call.
  iax2::FullFrame Make(iax2::FrameType type, uint32_t subclass, const iax2::Elements& elements = {});
  iax2::FullFrame Make(iax2::IaxCommand command, const iax2::Elements& elements = {});
  iax2::FullFrame Make(iax2::ControlCommand command);
  // Hands frame to the endpoint at the time now.
  void Deliver(const iax2::FullFrame& frame);
  void DeliverMini(uint16_t timestamp, const std::vector<uint8_t>& payload);
  // Make then Deliver.
  void Send(iax2::IaxCommand command, const iax2::Elements& elements = {});
  void Send(iax2::ControlCommand command);
  // An ACK of frame, as the endpoint would see it.
  void Ack(const iax2::FullFrame& frame);

  // Moves the time on and polls the endpoint.
  void Wait(uint32_t ms);
  // Returns the full frames the endpoint sent since the last call, and
  // keeps count of the mini frames among them. Each went to our address.
  std::vector<iax2::FullFrame> Sent();
  unsigned MiniFramesSent() const { return minis_; }

  uint32_t now_ms = 1000;
  uint8_t oseqno = 0;
  uint8_t iseqno = 0;    // the next of the endpoint's we expect
  uint16_t their_call = 0;  // the endpoint's call number, from its frames

 private:
  iax2::Endpoint& endpoint_;
  unsigned minis_ = 0;
};

// Returns the frame sent of command; nothing, with a test failure, when
// frames holds none.
std::optional<iax2::FullFrame> Find(const std::vector<iax2::FullFrame>& frames,
                                    iax2::IaxCommand command);
std::optional<iax2::FullFrame> Find(const std::vector<iax2::FullFrame>& frames,
                                    iax2::ControlCommand command);

}  // namespace qxfax::test
