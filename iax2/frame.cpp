/*
 * Turns full and mini frames into big-endian datagram bytes and back, keeping no state between
 * calls. The encoders check the fields that might not fit before they write a byte, and the
 * decoders check the length before they read one, because the small helpers check nothing
 * themselves. The top bit of the first word tells the two kinds apart: IsFullFrame tests it, and
 * each decoder tests it again, so a datagram handed to the wrong decoder is refused.
 */
#include "iax2/frame.h"

#include <bit>

namespace qxfax::iax2 {
namespace {

constexpr uint16_t F_BIT = 0x8000;  // a full frame, in the source call number's word
constexpr uint16_t R_BIT = 0x8000;  // a retransmission, in the destination's word
constexpr uint8_t C_BIT = 0x80;     // the subclass is a power of two
constexpr uint8_t MAX_EXPONENT = 31;

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value >> 16));
  Put16(out, static_cast<uint16_t>(value));
}

// The index is not checked: at + 1 must lie inside the span. Bytes 0x12 0x34 give 0x1234.
uint16_t Get16(std::span<const uint8_t> in, std::size_t at) {
  return static_cast<uint16_t>(in[at] << 8 | in[at + 1]);
}

uint32_t Get32(std::span<const uint8_t> in, std::size_t at) {
  return static_cast<uint32_t>(Get16(in, at)) << 16 | Get16(in, at + 2);
}

}  // namespace

std::optional<uint8_t> EncodeSubclass(uint32_t value) {
  if (value < C_BIT) return static_cast<uint8_t>(value);
  // 0x40 has already gone out as it is. 0x80 becomes 0x87, the C bit with exponent 7, while 0x81
  // has two bits set and gets nothing.
  if (!std::has_single_bit(value)) return std::nullopt;
  return static_cast<uint8_t>(C_BIT | std::countr_zero(value));
}

std::optional<uint32_t> DecodeSubclass(uint8_t byte) {
  if (!(byte & C_BIT)) return byte;
  uint8_t exponent = byte & ~C_BIT;
  // Seven bits can claim up to 127, and shifting a 32-bit value by 32 or more is undefined. So
  // 0x9F gives 1 << 31 and 0xA0 is refused.
  if (exponent > MAX_EXPONENT) return std::nullopt;
  return uint32_t{1} << exponent;
}

std::optional<std::vector<uint8_t>> Encode(const FullFrame& frame) {
  auto subclass = EncodeSubclass(frame.subclass);
  // A call number of 16 bits would spill into the F or R bit that shares its word. Call number 0
  // passes, since a NEW has no destination yet.
  if (!subclass || frame.source_call > MAX_CALL_NUMBER || frame.dest_call > MAX_CALL_NUMBER)
    return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(FULL_HEADER_BYTES + frame.payload.size());
  Put16(out, F_BIT | frame.source_call);
  Put16(out, (frame.retransmitted ? R_BIT : 0) | frame.dest_call);
  Put32(out, frame.timestamp);
  out.push_back(frame.oseqno);
  out.push_back(frame.iseqno);
  out.push_back(frame.type);
  out.push_back(*subclass);
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

std::optional<std::vector<uint8_t>> Encode(const MiniFrame& frame) {
  // The limit also keeps the top bit clear, which is what marks the datagram as a mini frame.
  if (frame.source_call == 0 || frame.source_call > MAX_CALL_NUMBER) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(MINI_HEADER_BYTES + frame.payload.size());
  Put16(out, frame.source_call);
  Put16(out, frame.timestamp);
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

std::optional<bool> IsFullFrame(std::span<const uint8_t> datagram) {
  if (datagram.size() < 2) return std::nullopt;
  return (Get16(datagram, 0) & F_BIT) != 0;
}

std::optional<FullFrame> DecodeFull(std::span<const uint8_t> datagram) {
  if (datagram.size() < FULL_HEADER_BYTES) return std::nullopt;
  uint16_t source = Get16(datagram, 0);
  if (!(source & F_BIT)) return std::nullopt;
  auto subclass = DecodeSubclass(datagram[11]);
  if (!subclass) return std::nullopt;
  FullFrame frame;
  frame.source_call = source & MAX_CALL_NUMBER;
  uint16_t dest = Get16(datagram, 2);
  frame.dest_call = dest & MAX_CALL_NUMBER;
  frame.retransmitted = (dest & R_BIT) != 0;
  frame.timestamp = Get32(datagram, 4);
  frame.oseqno = datagram[8];
  frame.iseqno = datagram[9];
  frame.type = datagram[10];
  frame.subclass = *subclass;
  frame.payload.assign(datagram.begin() + FULL_HEADER_BYTES, datagram.end());
  return frame;
}

std::optional<MiniFrame> DecodeMini(std::span<const uint8_t> datagram) {
  if (datagram.size() < MINI_HEADER_BYTES) return std::nullopt;
  uint16_t source = Get16(datagram, 0);
  // Past this test the F bit is known to be clear, so the word is the call number without masking.
  if (source & F_BIT || source == 0) return std::nullopt;
  MiniFrame frame;
  frame.source_call = source;
  frame.timestamp = Get16(datagram, 2);
  frame.payload.assign(datagram.begin() + MINI_HEADER_BYTES, datagram.end());
  return frame;
}

}  // namespace qxfax::iax2
