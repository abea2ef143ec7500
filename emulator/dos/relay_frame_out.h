// The frame relay.com is sending, put out a byte at a time without a
// buffer of its own: every byte a SNAPSHOT or an UPDATE carries of the
// window is, once the frame is made, the shadow's byte at that offset (the
// shadow holds what faxboard will hold), so only the header, which runs the
// payload has (a mark a window byte) and the check's sums so far are kept.
// The bytes on the line are the ones relay::EncodeFrame makes of the
// payload relay::AddChanges and relay::RunWriter put together. A byte
// faxboard writes into the shadow while the frame is on its way goes out as
// faxboard wrote it, so that both sides end with the same byte.
//
// Plain data and no DOS call: the relay's tick drives it, and the tests run
// it beside relay/ on Linux.
#pragma once

#include <cstdint>

#include "relay/frame.h"
#include "relay/runs.h"

namespace qxfax::boardtsr {

class FrameOut {
 public:
  // The longest run AddChanges puts in a payload, as relay::AddChanges cuts
  // its runs, so that the frames are the ones it makes.
  static constexpr uint16_t MAX_RUN = 128;

  // Starts putting an UPDATE's payload together: nothing in it yet. The
  // runs are looked for over offsets 0 to split first and then beyond it
  // (two calls of AddChanges), so that none crosses split.
  void BeginUpdate(uint16_t split);
  // Marks the runs where now differs from shadow over offsets from to to
  // (COMMAND left out), and takes them into shadow, as relay::AddChanges
  // does. now(offset) reads the live window. Returns false when the payload
  // ran out of room; what did not fit stays different from shadow.
  template <typename Read>
  bool AddChanges(Read now, uint8_t* shadow, uint16_t from, uint16_t to);
  // Returns whether COMMAND's run, the last, fitted; command goes out as
  // given, whatever the shadow holds by then.
  bool AddCommand(uint8_t command);
  // Returns whether no run is marked.
  bool Empty() const { return used_ <= 1; }

  // The frame to send next; the payload what was put together since
  // BeginUpdate, a snapshot's the nonce and the whole shadow, or none.
  void StartUpdate(uint8_t seq, uint8_t ack);
  void StartSnapshot(uint8_t nonce, uint8_t ack);
  void StartEmpty(uint8_t type, uint8_t ack);

  // Returns whether bytes of the frame are still to go out.
  bool Busy() const { return at_ < length_; }
  // Returns the frame's next byte on the line; shadow is the one the
  // payload was marked over.
  uint8_t Next(const uint8_t* shadow);

 private:
  bool Marked(uint16_t offset) const { return (marks_[offset >> 3] >> (offset & 7) & 1) != 0; }
  void Start(uint8_t type, uint8_t seq, uint8_t ack, uint16_t payload_length);
  // Sets up the payload's next run, its head first.
  void NextRun();
  uint8_t NextPayloadByte(const uint8_t* shadow);

  uint8_t head_[relay::HEADER_LENGTH] = {};
  uint16_t length_ = 0;  // the frame's on the line, and how much of it is out
  uint16_t at_ = 0;
  uint16_t low_ = 0;  // the check's sums over what is out
  uint16_t high_ = 0;
  uint16_t used_ = 0;          // the payload's length so far, while it is put together
  uint8_t first_ = 0;          // the payload's first byte
  bool whole_window_ = false;  // a snapshot's one run is still to go out
  bool command_owed_ = false;  // COMMAND's run is still to go out
  uint8_t command_ = 0;
  bool command_run_ = false;  // the run going out is COMMAND's
  uint16_t split_ = 0;        // no run crosses it
  uint16_t scan_ = 0;         // where the next marked run is looked for
  uint16_t run_offset_ = 0;   // the run going out: its next byte, and how many are left
  uint16_t run_left_ = 0;
  uint8_t run_head_[relay::RUN_HEAD] = {};
  uint8_t head_left_ = 0;
  uint8_t marks_[relay::WINDOW_LENGTH / 8] = {};
};

template <typename Read>
bool FrameOut::AddChanges(Read now, uint8_t* shadow, uint16_t from, uint16_t to) {
  uint16_t offset = from;
  while (offset < to) {
    if (offset == relay::COMMAND_OFFSET || now(offset) == shadow[offset]) {
      ++offset;
      continue;
    }
    uint16_t start = offset;
    uint16_t length = 0;
    while (offset < to && offset != relay::COMMAND_OFFSET && length < MAX_RUN &&
           now(offset) != shadow[offset]) {
      ++offset;
      ++length;
    }
    if (relay::MAX_PAYLOAD - used_ < relay::RUN_HEAD + length) return false;
    used_ = static_cast<uint16_t>(used_ + relay::RUN_HEAD + length);
    for (uint16_t i = start; i < offset; ++i) {
      shadow[i] = now(i);
      marks_[i >> 3] = static_cast<uint8_t>(marks_[i >> 3] | 1u << (i & 7));
    }
  }
  return true;
}

}  // namespace qxfax::boardtsr
