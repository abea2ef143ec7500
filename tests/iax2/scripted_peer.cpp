/*
 * Plays the remote end of a call against an Endpoint in memory. Make numbers and addresses a
 * frame, Deliver encodes it and hands the bytes to the endpoint, and Sent takes what the endpoint
 * put out and decodes it. Sent also learns their_call and iseqno, which the next Make copies, so a
 * test has to call Sent before it answers, or its frame carries call 0 or a stale count.
 */
#include "tests/iax2/scripted_peer.h"

#include <gtest/gtest.h>

namespace qxfax::test {

using iax2::FullFrame;

FullFrame ScriptedPeer::Make(iax2::FrameType type, uint32_t subclass,
                             const iax2::Elements& elements) {
  FullFrame frame;
  frame.source_call = CALL;
  frame.dest_call = their_call;
  frame.timestamp = now_ms;
  frame.oseqno = oseqno;
  frame.iseqno = iseqno;
  frame.type = static_cast<uint8_t>(type);
  frame.subclass = subclass;
  frame.payload = elements.Encode();
  // An ACK carries the current number without using it up: after a frame numbered 0, an ACK and
  // the next frame both carry 1. The number moves on here and not in Deliver, so a frame made but
  // never delivered leaves a gap, as a lost one would.
  if (!frame.Is(iax2::IaxCommand::ACK)) ++oseqno;
  return frame;
}

FullFrame ScriptedPeer::Make(iax2::IaxCommand command, const iax2::Elements& elements) {
  return Make(iax2::FrameType::IAX, static_cast<uint32_t>(command), elements);
}

FullFrame ScriptedPeer::Make(iax2::ControlCommand command) {
  return Make(iax2::FrameType::CONTROL, static_cast<uint32_t>(command));
}

void ScriptedPeer::Deliver(const FullFrame& frame) {
  auto bytes = iax2::Encode(frame);
  ASSERT_TRUE(bytes);
  endpoint_.Receive(*bytes, ADDRESS, now_ms);
}

void ScriptedPeer::DeliverMini(uint16_t timestamp, const std::vector<uint8_t>& payload) {
  auto bytes = iax2::Encode(iax2::MiniFrame{CALL, timestamp, payload});
  ASSERT_TRUE(bytes);
  endpoint_.Receive(*bytes, ADDRESS, now_ms);
}

void ScriptedPeer::Send(iax2::IaxCommand command, const iax2::Elements& elements) {
  Deliver(Make(command, elements));
}

void ScriptedPeer::Send(iax2::ControlCommand command) { Deliver(Make(command)); }

void ScriptedPeer::Ack(const FullFrame& frame) {
  FullFrame ack = Make(iax2::IaxCommand::ACK);
  // An ACK repeats the time of the frame it answers, in place of the current time that Make put
  // in.
  ack.timestamp = frame.timestamp;
  Deliver(ack);
}

void ScriptedPeer::Wait(uint32_t ms) {
  now_ms += ms;
  endpoint_.Poll(now_ms);
}

// iseqno is kept to 8 bits, so after the endpoint's frame 255 the next one expected is 0.
std::vector<FullFrame> ScriptedPeer::Sent() {
  std::vector<FullFrame> frames;
  for (const auto& datagram : endpoint_.TakeOutgoing()) {
    EXPECT_EQ(datagram.to, ADDRESS);
    if (iax2::IsFullFrame(datagram.bytes) == false) {
      ++minis_;
      continue;
    }
    auto frame = iax2::DecodeFull(datagram.bytes);
    EXPECT_TRUE(frame) << "the endpoint sent a frame that does not decode";
    if (!frame) continue;
    their_call = frame->source_call;
    // What a peer that took every frame in order would expect next.
    if (!frame->retransmitted && !frame->Is(iax2::IaxCommand::ACK) &&
        !frame->Is(iax2::IaxCommand::VNAK) && !frame->Is(iax2::IaxCommand::INVAL))
      iseqno = static_cast<uint8_t>(frame->oseqno + 1);
    frames.push_back(*frame);
  }
  return frames;
}

template <typename Command>
static std::optional<FullFrame> FindIn(const std::vector<FullFrame>& frames, Command command) {
  for (const auto& frame : frames)
    if (frame.Is(command)) return frame;
  // This failure does not stop the test, so the caller has to check the result before using it.
  ADD_FAILURE() << "no such frame among the " << frames.size() << " sent";
  return std::nullopt;
}

std::optional<FullFrame> Find(const std::vector<FullFrame>& frames, iax2::IaxCommand command) {
  return FindIn(frames, command);
}

std::optional<FullFrame> Find(const std::vector<FullFrame>& frames, iax2::ControlCommand command) {
  return FindIn(frames, command);
}

}  // namespace qxfax::test
