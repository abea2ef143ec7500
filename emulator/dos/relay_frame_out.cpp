/*
 * Produces a relay frame one byte at a time. A Start call fixes the header and length, then Next
 * runs while Busy() holds, drawing the payload from runs that NextRun finds in the marks. An
 * update is first built up with BeginUpdate, AddChanges and, for a posted code, AddCommand; their
 * tally in used_ must equal what NextRun puts out, since the header announces it beforehand.
 */
#include "emulator/dos/relay_frame_out.h"

namespace qxfax::boardtsr {

namespace {

constexpr uint16_t MODULUS = 255;  // relay::Check's Fletcher-16

}  // namespace

void FrameOut::BeginUpdate(uint16_t split) {
  for (uint8_t& mark : marks_) mark = 0;
  // The payload's first byte is counted already, which is why Empty() tests for 1.
  used_ = 1;
  first_ = 0;
  split_ = split;
  whole_window_ = false;
  command_owed_ = false;
}

bool FrameOut::AddCommand(uint8_t command) {
  if (relay::MAX_PAYLOAD - used_ < relay::RUN_HEAD + 1) return false;
  used_ = static_cast<uint16_t>(used_ + relay::RUN_HEAD + 1);
  command_ = command;
  command_owed_ = true;
  return true;
}

void FrameOut::StartUpdate(uint8_t seq, uint8_t ack) { Start(relay::UPDATE, seq, ack, used_); }

void FrameOut::StartSnapshot(uint8_t nonce, uint8_t ack) {
  first_ = nonce;
  whole_window_ = true;
  command_owed_ = false;
  Start(relay::SNAPSHOT, 0, ack, 1 + relay::RUN_HEAD + relay::WINDOW_LENGTH);
}

void FrameOut::StartEmpty(uint8_t type, uint8_t ack) { Start(type, 0, ack, 0); }

void FrameOut::Start(uint8_t type, uint8_t seq, uint8_t ack, uint16_t payload_length) {
  head_[0] = relay::MARK_1;
  head_[1] = relay::MARK_2;
  head_[2] = type;
  head_[3] = seq;
  head_[4] = ack;
  head_[5] = static_cast<uint8_t>(payload_length);
  head_[6] = static_cast<uint8_t>(payload_length >> 8);
  length_ = static_cast<uint16_t>(relay::HEADER_LENGTH + payload_length + relay::CHECK_LENGTH);
  at_ = 0;
  low_ = 0;
  high_ = 0;
  scan_ = 0;
  run_left_ = 0;
  head_left_ = 0;
}

// 300 neighbouring marks clear of split_ go out as runs of 128, 128 and 44, the same cuts
// AddChanges made when it counted a head for each.
void FrameOut::NextRun() {
  uint16_t offset = 0;
  uint16_t length = 0;
  command_run_ = false;
  if (whole_window_) {
    whole_window_ = false;
    length = relay::WINDOW_LENGTH;
  } else {
    while (scan_ < relay::WINDOW_LENGTH && !Marked(scan_)) ++scan_;
    if (scan_ < relay::WINDOW_LENGTH) {
      offset = scan_;
      // A run may begin at split_ but not carry on into it from below, hence the length test.
      while (scan_ < relay::WINDOW_LENGTH && Marked(scan_) && length < MAX_RUN &&
             !(scan_ == split_ && length > 0)) {
        ++scan_;
        ++length;
      }
    } else if (command_owed_) {
      command_owed_ = false;
      command_run_ = true;
      offset = relay::COMMAND_OFFSET;
      length = 1;
    }
  }
  run_head_[0] = static_cast<uint8_t>(offset);
  run_head_[1] = static_cast<uint8_t>(offset >> 8);
  run_head_[2] = static_cast<uint8_t>(length);
  run_head_[3] = static_cast<uint8_t>(length >> 8);
  head_left_ = relay::RUN_HEAD;
  run_offset_ = offset;
  run_left_ = length;
}

uint8_t FrameOut::NextPayloadByte(const uint8_t* shadow) {
  if (head_left_ == 0 && run_left_ == 0) NextRun();
  if (head_left_ != 0) return run_head_[relay::RUN_HEAD - head_left_--];
  --run_left_;
  return command_run_ ? command_ : shadow[run_offset_++];
}

uint8_t FrameOut::Next(const uint8_t* shadow) {
  uint16_t at = at_++;
  // The check is tested for first: in a frame without payload it stands right behind the header,
  // where first_ would otherwise go.
  if (at + relay::CHECK_LENGTH == length_) return static_cast<uint8_t>(low_);
  if (at + 1 == length_) return static_cast<uint8_t>(high_);
  uint8_t byte = at < relay::HEADER_LENGTH    ? head_[at]
                 : at == relay::HEADER_LENGTH ? first_
                                              : NextPayloadByte(shadow);
  // The check runs from the type to the payload's end, the marks left out.
  if (at >= 2) {
    // Summing as the bytes leave makes the check cover what was really sent, even if the shadow
    // changed meanwhile. Bytes 200 and 100 give low_ 200 then 45, and high_ 200 then 245.
    low_ = static_cast<uint16_t>((low_ + byte) % MODULUS);
    high_ = static_cast<uint16_t>((high_ + low_) % MODULUS);
  }
  return byte;
}

}  // namespace qxfax::boardtsr
