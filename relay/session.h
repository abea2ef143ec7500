// One side's state of the link: the numbers of the UPDATEs it sends and
// takes, its credits, and the handshake that starts the link afresh.
//
// Credits: a side may have at most CREDITS UPDATEs out that the other has
// not acknowledged (each frame's ack names the last UPDATE taken in). The
// relay in DOS puts each frame together in one buffer as it comes, so two
// in flight keep the line busy without outrunning it; there is no hardware
// flow control on the line to fall back on.
//
// The handshake: bytes sent while nobody listens are lost, and so is what
// the UART held when it was set up, so after each connect faxboard says
// HELLO (again and again, each with a new nonce, until it is answered) and
// the relay answers each with a SNAPSHOT of its whole window, carrying the
// nonce. Both sides number from the start then; faxboard takes only the
// snapshot of its latest HELLO, so an answer to an older one that was still
// on its way cannot restart the numbers twice.
#pragma once

#include <cstdint>

#include "relay/frame.h"

namespace qxfax::relay {

constexpr uint8_t CREDITS = 2;

class Session {
 public:
  enum class Verdict : uint8_t {
    TAKE,    // an UPDATE in its turn: apply it
    OTHER,   // HELLO, SNAPSHOT, NAK or a bare ACK: the caller's to handle
    RESYNC,  // an UPDATE out of turn: something was lost, start afresh
    IGNORE,  // nothing to do (an UPDATE before the link is up)
  };

  // Numbers from the start: nothing out, nothing taken. up: the link may
  // carry UPDATEs from now on.
  void Restart(bool up);
  void Down() { Restart(false); }
  bool Up() const { return up_; }

  // Returns whether an UPDATE may go now: the link is up and a credit is left.
  bool MaySend() const;
  // Returns the number for the UPDATE about to go, and spends a credit.
  uint8_t TakeSeq();
  // Returns the ack every frame this side sends carries; sending one
  // settles what is owed.
  uint8_t Ack();
  // Returns whether UPDATEs were taken in that no frame has acknowledged:
  // a bare ACK gives the other side its credits back.
  bool AckOwed() const { return taken_ != acked_; }

  // Looks at a frame that came in: its ack gives credits back; an UPDATE is
  // checked for its turn. Returns what the caller is to do with it.
  Verdict Receive(const Frame& frame);

  // faxboard's side of the handshake. Returns the nonce of a new HELLO.
  uint8_t NextHello() { return ++nonce_; }
  // Returns whether a SNAPSHOT answers the latest HELLO.
  bool AnswersHello(const Frame& frame) const;

 private:
  bool up_ = false;
  uint8_t sent_ = 0;       // last UPDATE sent
  uint8_t peer_ack_ = 0;   // last of ours the other side took
  uint8_t taken_ = 0;      // last of theirs taken in
  uint8_t acked_ = 0;      // last of theirs acknowledged
  uint8_t nonce_ = 0;
};

}  // namespace qxfax::relay
