/*
 * Builds frames for the serial line and picks them out of it again. EncodeFrame lays a whole frame
 * into the caller's buffer, while FrameReader moves through its states one byte at a time and
 * keeps its place between calls. Both rely on Check, so the bytes it covers must stay the same on
 * either side.
 */
#include "relay/frame.h"

namespace qxfax::relay {

namespace {

constexpr uint16_t MODULUS = 255;

struct Sums {
  uint16_t low;
  uint16_t high;
};

Sums Add(Sums sums, std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) {
    // The sums stay below 255 after each step, so nothing overflows. From zero, bytes 1 and 2 give
    // low 1, high 1, then low 3, high 4, which Check returns as 0x0403.
    sums.low = static_cast<uint16_t>((sums.low + byte) % MODULUS);
    sums.high = static_cast<uint16_t>((sums.high + sums.low) % MODULUS);
  }
  return sums;
}

}  // namespace

uint16_t Check(std::span<const uint8_t> bytes, uint16_t start) {
  Sums sums = Add({static_cast<uint16_t>(start & 0xFF), static_cast<uint16_t>(start >> 8)}, bytes);
  return static_cast<uint16_t>(sums.high << 8 | sums.low);
}

std::size_t EncodeFrame(uint8_t type, uint8_t seq, uint8_t ack, std::span<const uint8_t> payload,
                        std::span<uint8_t> out) {
  if (payload.size() > MAX_PAYLOAD) return 0;
  std::size_t total = HEADER_LENGTH + payload.size() + CHECK_LENGTH;
  if (out.size() < total) return 0;
  auto length = static_cast<uint16_t>(payload.size());
  out[0] = MARK_1;
  out[1] = MARK_2;
  out[2] = type;
  out[3] = seq;
  out[4] = ack;
  out[5] = static_cast<uint8_t>(length);
  out[6] = static_cast<uint8_t>(length >> 8);
  for (std::size_t i = 0; i < payload.size(); ++i) out[HEADER_LENGTH + i] = payload[i];
  uint16_t check = Check(out.subspan(2, HEADER_LENGTH - 2 + payload.size()));
  out[total - 2] = static_cast<uint8_t>(check);
  out[total - 1] = static_cast<uint8_t>(check >> 8);
  return total;
}

void FrameReader::Reset() {
  state_ = State::MARK_1;
  at_ = 0;
  dropped_ = 0;
}

void FrameReader::Drop() {
  // The count stops at 65535 rather than wrapping to 0.
  if (dropped_ != 0xFFFF) ++dropped_;
  state_ = State::MARK_1;
  at_ = 0;
}

bool FrameReader::Push(uint8_t byte) {
  switch (state_) {
    case State::MARK_1:
      if (byte == MARK_1) state_ = State::MARK_2;
      return false;
    case State::MARK_2:
      // A doubled first mark may still start a frame.
      state_ = byte == MARK_2 ? State::HEAD : byte == MARK_1 ? State::MARK_2 : State::MARK_1;
      at_ = 0;
      return false;
    case State::HEAD:
      head_[at_++] = byte;
      if (at_ < sizeof head_) return false;
      frame_.type = head_[0];
      frame_.seq = head_[1];
      frame_.ack = head_[2];
      frame_.length = static_cast<uint16_t>(head_[3] | head_[4] << 8);
      // Must come before any payload byte is stored, since length bounds the writes into
      // frame_.payload.
      if (frame_.length > MAX_PAYLOAD) {
        Drop();
        return false;
      }
      at_ = 0;
      // An empty payload goes straight to CHECK, because PAYLOAD stores a byte before it compares
      // at_ with the length.
      state_ = frame_.length == 0 ? State::CHECK : State::PAYLOAD;
      return false;
    case State::PAYLOAD:
      frame_.payload[at_++] = byte;
      if (at_ == frame_.length) {
        at_ = 0;
        state_ = State::CHECK;
      }
      return false;
    case State::CHECK: {
      check_[at_++] = byte;
      if (at_ < CHECK_LENGTH) return false;
      // The head's check is the start value for the payload's, which gives the same result as
      // EncodeFrame's single pass over both.
      uint16_t check = Check(frame_.Payload(), Check(std::span<const uint8_t>(head_, sizeof head_)));
      uint16_t given = static_cast<uint16_t>(check_[0] | check_[1] << 8);
      if (check != given) {
        Drop();
        return false;
      }
      state_ = State::MARK_1;
      at_ = 0;
      return true;
    }
  }
  return false;
}

}  // namespace qxfax::relay
