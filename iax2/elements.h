// Information elements: what a full frame of call control carries after
// its header, each an id, a length of one byte and that many bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qxfax::iax2 {

enum class Ie : uint8_t {
  CALLED_NUMBER = 0x01,
  CALLING_NUMBER = 0x02,
  CALLING_ANI = 0x03,
  CALLING_NAME = 0x04,
  CALLED_CONTEXT = 0x05,
  USERNAME = 0x06,
  PASSWORD = 0x07,
  CAPABILITY = 0x08,   // 4 bytes: the formats the sender can take
  FORMAT = 0x09,       // 4 bytes: the format it wants
  LANGUAGE = 0x0A,
  VERSION = 0x0B,      // 2 bytes: 2
  ADSICPE = 0x0C,
  DNID = 0x0D,
  AUTHMETHODS = 0x0E,  // 2 bytes of AUTH_ bits
  CHALLENGE = 0x0F,
  MD5_RESULT = 0x10,
  RSA_RESULT = 0x11,
  APPARENT_ADDR = 0x12,
  REFRESH = 0x13,
  DPSTATUS = 0x14,
  CALLNO = 0x15,
  CAUSE = 0x16,
  IAX_UNKNOWN = 0x17,
  MSGCOUNT = 0x18,
  AUTOANSWER = 0x19,
  MUSICONHOLD = 0x1A,
  TRANSFERID = 0x1B,
  RDNIS = 0x1C,
  DATETIME = 0x1F,
  CALLINGPRES = 0x26,
  CALLINGTON = 0x27,
  CALLINGTNS = 0x28,
  SAMPLINGRATE = 0x29,
  CAUSECODE = 0x2A,
  ENCRYPTION = 0x2B,
  CODEC_PREFS = 0x2D,
  RR_JITTER = 0x2E,
  RR_LOSS = 0x2F,
  RR_PKTS = 0x30,
  RR_DELAY = 0x31,
  RR_DROPPED = 0x32,
  RR_OOO = 0x33,
};

// The protocol version VERSION carries.
constexpr uint16_t PROTOCOL_VERSION = 2;
// AUTHMETHODS bits.
constexpr uint16_t AUTH_PLAINTEXT = 0x0001;
constexpr uint16_t AUTH_MD5 = 0x0002;
constexpr uint16_t AUTH_RSA = 0x0004;
// The longest an element's data can be: its length is one byte.
constexpr std::size_t MAX_ELEMENT_BYTES = 255;

struct Element {
  uint8_t id = 0;  // an Ie; a byte so that unknown ones are kept
  std::vector<uint8_t> data;
};

// The elements of one frame, in order; a builder for frames sent and a
// reader for frames received.
class Elements {
 public:
  // Each returns *this; data longer than MAX_ELEMENT_BYTES is cut there.
  Elements& Add(Ie id, std::span<const uint8_t> data);
  Elements& AddString(Ie id, const std::string& text);
  Elements& AddU8(Ie id, uint8_t value);
  Elements& AddU16(Ie id, uint16_t value);
  Elements& AddU32(Ie id, uint32_t value);

  // Returns the data of the first element of id, or nothing.
  const std::vector<uint8_t>* Find(Ie id) const;
  // Returns the first element of id as text, or nothing when absent.
  std::optional<std::string> String(Ie id) const;
  // Returns the first element of id as a number in network order; nothing
  // when absent or of another length than the number's.
  std::optional<uint8_t> U8(Ie id) const;
  std::optional<uint16_t> U16(Ie id) const;
  std::optional<uint32_t> U32(Ie id) const;

  const std::vector<Element>& All() const { return elements_; }
  // Returns the bytes of every element, in order.
  std::vector<uint8_t> Encode() const;

 private:
  std::vector<Element> elements_;
};

// Returns the elements in payload; nothing when an element's header or its
// data runs past the end.
std::optional<Elements> DecodeElements(std::span<const uint8_t> payload);

}  // namespace qxfax::iax2
