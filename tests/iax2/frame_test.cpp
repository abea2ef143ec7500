// Frames decoded from recorded bytes and encoded back to the same bytes;
// every kind of malformed datagram refused.
#include "iax2/frame.h"

#include <gtest/gtest.h>

#include "iax2/names.h"
#include "tests/iax2/recorded_frames.h"

namespace qxfax::iax2 {
namespace {

// The first two bytes, 0x84 0x15, hold the F bit above a 15-bit call number: 0x8415 without its
// top bit is 0x0415, the 1045 that Describe prints in decimal. Encoding the decoded frame must
// give back the whole recording, payload included.
TEST(Frame, IaxmodemsNewDecodesAndEncodesBackToTheSameBytes) {
  auto frame = DecodeFull(test::IAXMODEM_NEW);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->source_call, 0x0415);
  EXPECT_EQ(frame->dest_call, 0);
  EXPECT_FALSE(frame->retransmitted);
  EXPECT_EQ(frame->timestamp, 3u);
  EXPECT_EQ(frame->oseqno, 0);
  EXPECT_EQ(frame->iseqno, 0);
  EXPECT_TRUE(frame->Is(IaxCommand::NEW));
  EXPECT_EQ(frame->payload.size(), test::IAXMODEM_NEW.size() - FULL_HEADER_BYTES);
  EXPECT_EQ(Describe(*frame), "IAX NEW src=1045 dst=0 ts=3 o=0 i=0");
  EXPECT_EQ(Encode(*frame), test::IAXMODEM_NEW);
}

TEST(Frame, TheRetransmitBitIsTheDestinationWordsTopBit) {
  auto bytes = test::IAXMODEM_NEW;
  // Byte 2 is the high byte of the destination word, so 0x80 sets that word's top bit and leaves
  // the other 15, the call number, at 0.
  bytes[2] |= 0x80;
  auto frame = DecodeFull(bytes);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->retransmitted);
  EXPECT_EQ(frame->dest_call, 0);
  EXPECT_EQ(Encode(*frame), bytes);
}

TEST(Frame, AMiniFrameCarriesCallNumberAndSixteenBitsOfTime) {
  const std::vector<uint8_t> bytes = {0x04, 0x15, 0x12, 0x34, 0xAA, 0xBB};
  ASSERT_EQ(IsFullFrame(bytes), false);
  auto mini = DecodeMini(bytes);
  ASSERT_TRUE(mini);
  EXPECT_EQ(mini->source_call, 0x0415);
  EXPECT_EQ(mini->timestamp, 0x1234);
  EXPECT_EQ(mini->payload, (std::vector<uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(Encode(*mini), bytes);
}

struct SubclassCase {
  uint32_t value;
  std::optional<uint8_t> byte;
};

TEST(Frame, SubclassesBelow128AreThemselvesAndPowersOfTwoAboveAreExponents) {
  // 0x80 is 2^7, so it goes out as 0x80 | 7 = 0x87, and 2^31 as 0x80 | 31 = 0x9F. 0x81 and 0x180
  // each have two bits set, so no exponent gives them and they are refused.
  const SubclassCase kCases[] = {
      {0x00, 0x00}, {0x40, 0x40}, {0x7F, 0x7F}, {0x80, 0x87}, {0x100, 0x88},
      {0x80000000u, 0x9F}, {0x81, std::nullopt}, {0x180, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(EncodeSubclass(c.value), c.byte);
    if (c.byte) {
      EXPECT_EQ(DecodeSubclass(*c.byte), c.value);
    }
  }
  // The exponent here is 0, and 2^0 is 1.
  EXPECT_EQ(DecodeSubclass(0x80), 1u);
  EXPECT_EQ(DecodeSubclass(0xA0), std::nullopt);  // 2^32 does not fit
  EXPECT_EQ(DecodeSubclass(0xFF), std::nullopt);
}

TEST(Frame, ValuesTheHeaderCannotHoldAreNotEncoded) {
  FullFrame frame;
  frame.source_call = MAX_CALL_NUMBER + 1;
  EXPECT_FALSE(Encode(frame));
  // Each bad field is put back in range before the next is tried, so a refusal has one cause.
  frame.source_call = 1;
  frame.dest_call = MAX_CALL_NUMBER + 1;
  EXPECT_FALSE(Encode(frame));
  frame.dest_call = 1;
  // 0x300 is 0x200 + 0x100: above 127 and not a power of two.
  frame.subclass = 0x300;
  EXPECT_FALSE(Encode(frame));
  EXPECT_FALSE(Encode(MiniFrame{0, 0, {}}));
  EXPECT_FALSE(Encode(MiniFrame{MAX_CALL_NUMBER + 1, 0, {}}));
}

// A true flag means that decoder must refuse the bytes. A false one leaves that decoder unchecked;
// it does not say the bytes must be accepted.
struct MalformedCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool full_refused;
  bool mini_refused;
};

TEST(Frame, MalformedDatagramsAreRefused) {
  std::vector<uint8_t> header(test::IAXMODEM_NEW.begin(),
                              test::IAXMODEM_NEW.begin() + FULL_HEADER_BYTES);
  auto short_header = header;
  short_header.pop_back();
  auto bad_subclass = header;
  // Byte 11 is the header's last, the subclass. 0xA5 is 0x80 | 37, and 2^37 does not fit in 32
  // bits.
  bad_subclass[11] = 0xA5;
  const MalformedCase kCases[] = {
      {"empty", {}, true, true},
      {"one byte", {0x84}, true, true},
      {"a full header one byte short", short_header, true, false /* a mini frame's size */},
      {"a subclass exponent past 31", bad_subclass, true, true},
      {"a mini frame's header cut short", {0x04, 0x15, 0x00}, true, true},
      {"a mini frame of call 0 (a meta frame)", {0x00, 0x00, 0x00, 0x01, 0x00}, true, true},
      {"no F bit for a full frame", {0x04, 0x15, 0, 0, 0, 0, 0, 3, 0, 0, 6, 1}, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.full_refused) {
      EXPECT_FALSE(DecodeFull(c.bytes));
    }
    if (c.mini_refused) {
      EXPECT_FALSE(DecodeMini(c.bytes));
    }
  }
  // The lone byte has the F bit set, and must still not pass for a full frame.
  EXPECT_FALSE(IsFullFrame(std::vector<uint8_t>{0x84}));
  EXPECT_FALSE(DecodeMini(header));  // the F bit: not a mini frame
}

TEST(Frame, NamesComeFromTheTablesAndUnknownValuesShowAsNumbers) {
  FullFrame frame;
  frame.type = static_cast<uint8_t>(FrameType::CONTROL);
  frame.subclass = static_cast<uint32_t>(ControlCommand::ANSWER);
  frame.retransmitted = true;
  EXPECT_EQ(Describe(frame), "CONTROL ANSWER src=0 dst=0 ts=0 o=0 i=0 R");
  // 0x55 is 85, the number shown where there is no name. The R stays because retransmitted is
  // still set.
  frame.type = 0x55;
  frame.subclass = 9;
  EXPECT_EQ(Describe(frame), "type85 9 src=0 dst=0 ts=0 o=0 i=0 R");
  EXPECT_STREQ(IaxCommandName(static_cast<uint32_t>(IaxCommand::VNAK)), "VNAK");
  EXPECT_EQ(IaxCommandName(0x1F), nullptr);
}

}  // namespace
}  // namespace qxfax::iax2
