/*
 * Keeps the link's numbers in single bytes that wrap, so distances between them are taken modulo
 * 256: sent_ 1 with peer_ack_ 255 means two UPDATEs out.
 */
#include "relay/session.h"

namespace qxfax::relay {

void Session::Restart(bool up) {
  up_ = up;
  // nonce_ is left alone, so the next HELLO still differs from the last.
  sent_ = peer_ack_ = taken_ = acked_ = 0;
}

bool Session::MaySend() const {
  return up_ && static_cast<uint8_t>(sent_ - peer_ack_) < CREDITS;
}

uint8_t Session::TakeSeq() { return ++sent_; }

uint8_t Session::Ack() {
  acked_ = taken_;
  return taken_;
}

Session::Verdict Session::Receive(const Frame& frame) {
  if (frame.type != UPDATE && frame.type != ACK) return Verdict::OTHER;
  if (!up_) return Verdict::IGNORE;
  // Only an ack for what was really sent counts: anything else is a frame
  // of an older link.
  uint8_t outstanding = static_cast<uint8_t>(sent_ - peer_ack_);
  uint8_t freed = static_cast<uint8_t>(frame.ack - peer_ack_);
  if (freed > outstanding) return Verdict::RESYNC;
  // Stored before seq is checked, so an UPDATE out of turn still gives credits back.
  peer_ack_ = frame.ack;
  if (frame.type == ACK) return Verdict::OTHER;
  if (frame.seq != static_cast<uint8_t>(taken_ + 1)) return Verdict::RESYNC;
  taken_ = frame.seq;
  return Verdict::TAKE;
}

bool Session::AnswersHello(const Frame& frame) const {
  return frame.type == SNAPSHOT && frame.length >= 1 && frame.payload[0] == nonce_;
}

}  // namespace qxfax::relay
