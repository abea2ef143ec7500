// IAX2 frames as they travel in UDP datagrams: full frames, which carry
// call control and are acknowledged, and mini frames, which carry voice
// with only a call number and 16 bits of timestamp. Everything that reads
// bytes from the network refuses input too short or malformed for what it
// claims to be.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qxfax::iax2 {

// The full frame header's size: call numbers, timestamp, two sequence
// numbers, type and subclass.
constexpr std::size_t FULL_HEADER_BYTES = 12;
// A mini frame's header: the call number and 16 bits of timestamp.
constexpr std::size_t MINI_HEADER_BYTES = 4;
// Call numbers are 15 bits; 0 means "not yet known" (the far end's, in NEW).
constexpr uint16_t MAX_CALL_NUMBER = 0x7FFF;

enum class FrameType : uint8_t {
  DTMF_END = 0x01,
  VOICE = 0x02,
  VIDEO = 0x03,
  CONTROL = 0x04,
  NULL_FRAME = 0x05,
  IAX = 0x06,
  TEXT = 0x07,
  IMAGE = 0x08,
  HTML = 0x09,
  COMFORT_NOISE = 0x0A,
  DTMF_BEGIN = 0x0C,
};

// Subclasses of FrameType::IAX.
enum class IaxCommand : uint8_t {
  NEW = 0x01,
  PING = 0x02,
  PONG = 0x03,
  ACK = 0x04,
  HANGUP = 0x05,
  REJECT = 0x06,
  ACCEPT = 0x07,
  AUTHREQ = 0x08,
  AUTHREP = 0x09,
  INVAL = 0x0A,
  LAGRQ = 0x0B,
  LAGRP = 0x0C,
  REGREQ = 0x0D,
  REGAUTH = 0x0E,
  REGACK = 0x0F,
  REGREJ = 0x10,
  REGREL = 0x11,
  VNAK = 0x12,
  DPREQ = 0x13,
  DPREP = 0x14,
  DIAL = 0x15,
  TXREQ = 0x16,
  TXCNT = 0x17,
  TXACC = 0x18,
  TXREADY = 0x19,
  TXREL = 0x1A,
  TXREJ = 0x1B,
  QUELCH = 0x1C,
  UNQUELCH = 0x1D,
  POKE = 0x1E,
  MWI = 0x20,
  UNSUPPORT = 0x21,
  TRANSFER = 0x22,
};

// Subclasses of FrameType::CONTROL.
enum class ControlCommand : uint8_t {
  HANGUP = 0x01,
  RINGING = 0x03,
  ANSWER = 0x04,
  BUSY = 0x05,
  CONGESTION = 0x08,
  FLASH = 0x0B,
  OPTION = 0x0D,
  KEY_RADIO = 0x0E,
  UNKEY_RADIO = 0x0F,
  CALL_PROGRESS = 0x10,
  CALL_PROCEEDING = 0x11,
  HOLD = 0x12,
  UNHOLD = 0x13,
};

// Voice formats, as bits: FORMAT and CAPABILITY carry them, and a voice
// frame's subclass is the one format it is in.
constexpr uint32_t FORMAT_ULAW = 0x04;
constexpr uint32_t FORMAT_ALAW = 0x08;
constexpr uint32_t FORMAT_SLINEAR = 0x40;

struct FullFrame {
  uint16_t source_call = 0;  // the sender's call number, 15 bits
  uint16_t dest_call = 0;    // the receiver's, 0 in a NEW
  bool retransmitted = false;
  uint32_t timestamp = 0;    // milliseconds since the sender's call began
  uint8_t oseqno = 0;        // this frame's number in the sender's sequence
  uint8_t iseqno = 0;        // the next number the sender expects from us
  uint8_t type = 0;          // a FrameType; kept as a byte so unknown types still decode
  uint32_t subclass = 0;     // the value, after the power-of-two coding
  std::vector<uint8_t> payload;  // information elements, or voice samples

  bool Is(IaxCommand command) const {
    return type == static_cast<uint8_t>(FrameType::IAX) && subclass == static_cast<uint32_t>(command);
  }
  bool Is(ControlCommand command) const {
    return type == static_cast<uint8_t>(FrameType::CONTROL) &&
           subclass == static_cast<uint32_t>(command);
  }
};

struct MiniFrame {
  uint16_t source_call = 0;
  uint16_t timestamp = 0;  // the low 16 bits of the sender's call time
  std::vector<uint8_t> payload;
};

// Returns the subclass byte for value: values below 0x80 as they are,
// powers of two from 0x80 as the C bit with the exponent; nothing for any
// other value, which the header cannot carry.
std::optional<uint8_t> EncodeSubclass(uint32_t value);
// Returns the value of a subclass byte; nothing when the C bit claims an
// exponent beyond 31.
std::optional<uint32_t> DecodeSubclass(uint8_t byte);

// Returns the datagram of frame; nothing when a call number is beyond 15
// bits or the subclass cannot be coded.
std::optional<std::vector<uint8_t>> Encode(const FullFrame& frame);
std::optional<std::vector<uint8_t>> Encode(const MiniFrame& frame);

// Whether a datagram is a full frame (the F bit) rather than a mini frame.
// Returns nothing for one too short to say.
std::optional<bool> IsFullFrame(std::span<const uint8_t> datagram);
// Returns the full frame in datagram; nothing when it is shorter than the
// header, has no F bit, or its subclass byte is malformed.
std::optional<FullFrame> DecodeFull(std::span<const uint8_t> datagram);
// Returns the mini frame in datagram; nothing when it is shorter than its
// header, has the F bit, or has call number 0 (which starts meta frames:
// trunks and video, which we do not take).
std::optional<MiniFrame> DecodeMini(std::span<const uint8_t> datagram);

}  // namespace qxfax::iax2
