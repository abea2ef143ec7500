// The link's frames: what the resident relay in DOS and faxboard send each
// other over a serial line. Written for both sides at once: fixed buffers,
// no heap, nothing of a C library, so that the DOS build compiles it too.
//
// A frame on the line, byte by byte:
//   MARK_1 MARK_2  where a frame starts; a reader that lost its place hunts
//                  for the pair
//   type           FrameType
//   seq            the frame's number (UPDATE only; 0 for the others)
//   ack            the last UPDATE its sender has taken in, which gives the
//                  other side its credits back
//   length         two bytes, little-endian: the payload's length
//   payload        length bytes
//   check          two bytes: Fletcher-16 of type to the payload's end
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::relay {

constexpr uint8_t MARK_1 = 0xA5;
constexpr uint8_t MARK_2 = 0x5A;
constexpr uint16_t HEADER_LENGTH = 7;
constexpr uint16_t CHECK_LENGTH = 2;
// The whole window in one run with room for the run's head and the
// payload's first byte: a snapshot is the largest payload there is.
constexpr uint16_t MAX_PAYLOAD = 2048 + 16;
constexpr uint16_t MAX_FRAME = HEADER_LENGTH + MAX_PAYLOAD + CHECK_LENGTH;

enum FrameType : uint8_t {
  HELLO = 'H',     // faxboard, after each connect: "send me your window"; payload: a nonce
  SNAPSHOT = 'S',  // the relay's answer: the nonce, then the whole window as one run
  UPDATE = 'U',    // bytes one side wrote into its window (Runs), numbered for credits
  ACK = 'A',       // credits back, nothing else
  NAK = 'N',       // the relay lost its place: faxboard is to say HELLO again
};

struct Frame {
  uint8_t type = 0;
  uint8_t seq = 0;
  uint8_t ack = 0;
  uint16_t length = 0;
  uint8_t payload[MAX_PAYLOAD];

  std::span<const uint8_t> Payload() const { return {payload, length}; }
};

// Returns the Fletcher-16 check of bytes (sums modulo 255, the second over
// the first): it catches a byte lost, doubled or swapped as well as a
// flipped bit, with no table to keep.
uint16_t Check(std::span<const uint8_t> bytes, uint16_t start = 0);

// Writes one frame into out; returns its length on the line, or 0 when the
// payload is longer than MAX_PAYLOAD or out is too small for the frame.
std::size_t EncodeFrame(uint8_t type, uint8_t seq, uint8_t ack, std::span<const uint8_t> payload,
                        std::span<uint8_t> out);

// Takes the line's bytes one at a time and puts each good frame together.
// A frame whose length or check is wrong is dropped and counted, and the
// reader hunts for the next mark: the bytes of a frame cut short by a
// reconnect or an overrun never pass for a frame.
class FrameReader {
 public:
  // Returns whether byte completed a good frame, which Last() then holds
  // until the next byte is pushed.
  bool Push(uint8_t byte);
  const Frame& Last() const { return frame_; }
  // Returns the frames dropped since the last Reset.
  uint16_t Dropped() const { return dropped_; }
  // Forgets any frame half read, as after a reconnect.
  void Reset();

 private:
  enum class State : uint8_t { MARK_1, MARK_2, HEAD, PAYLOAD, CHECK };
  void Drop();

  State state_ = State::MARK_1;
  uint8_t head_[HEADER_LENGTH - 2] = {};
  uint16_t at_ = 0;  // bytes of the current part read so far
  uint8_t check_[CHECK_LENGTH] = {};
  uint16_t dropped_ = 0;
  Frame frame_;
};

}  // namespace qxfax::relay
