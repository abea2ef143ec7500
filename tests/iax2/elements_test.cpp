// Information elements: iaxmodem's read out, ours read back, and lengths
// that run past the end refused.
#include "iax2/elements.h"

#include <gtest/gtest.h>

#include <span>

#include "iax2/frame.h"
#include "iax2/md5_auth.h"
#include "iax2/names.h"
#include "tests/iax2/recorded_frames.h"

namespace qxfax::iax2 {
namespace {

std::span<const uint8_t> Payload(const std::vector<uint8_t>& frame) {
  // The span looks into the caller's vector without a copy, so the vector must outlive it and hold
  // at least FULL_HEADER_BYTES, which is a precondition of subspan.
  return std::span(frame).subspan(FULL_HEADER_BYTES);
}

TEST(Elements, IaxmodemsNewSaysWhoCallsWhomInWhatFormat) {
  auto elements = DecodeElements(Payload(test::IAXMODEM_NEW));
  ASSERT_TRUE(elements);
  EXPECT_EQ(elements->U16(Ie::VERSION), PROTOCOL_VERSION);
  EXPECT_EQ(elements->String(Ie::CALLING_NUMBER), "1000");
  EXPECT_EQ(elements->String(Ie::CALLING_NAME), "Modem A");
  EXPECT_EQ(elements->String(Ie::USERNAME), "modemA");
  EXPECT_EQ(elements->String(Ie::CALLED_NUMBER), "5550199");
  EXPECT_EQ(elements->U32(Ie::FORMAT), FORMAT_SLINEAR);
  EXPECT_EQ(elements->U32(Ie::CAPABILITY), FORMAT_ULAW | FORMAT_ALAW | FORMAT_SLINEAR);
  EXPECT_EQ(elements->String(Ie::PASSWORD), std::nullopt);
  EXPECT_EQ(elements->All().size(), 8u);
  EXPECT_STREQ(ElementName(elements->All().back().id), "DNID");
  // The bytes come back the same, so the elements must keep their order of arrival and their exact
  // lengths.
  auto again = elements->Encode();
  EXPECT_TRUE(std::equal(again.begin(), again.end(), Payload(test::IAXMODEM_NEW).begin(),
                         Payload(test::IAXMODEM_NEW).end()));
}

TEST(Elements, NumbersOfTheWrongLengthAreNotRead) {
  Elements elements;
  // VERSION is stored in one byte and AUTHMETHODS in four, so reading either as two gives nothing,
  // not a widened or cut number.
  elements.AddU8(Ie::VERSION, 2).AddU32(Ie::AUTHMETHODS, AUTH_MD5);
  EXPECT_EQ(elements.U16(Ie::VERSION), std::nullopt);
  EXPECT_EQ(elements.U8(Ie::VERSION), 2);
  EXPECT_EQ(elements.U16(Ie::AUTHMETHODS), std::nullopt);
  EXPECT_EQ(elements.U32(Ie::AUTHMETHODS), AUTH_MD5);
}

TEST(Elements, DataLongerThanALengthByteIsCutAtTheMost) {
  Elements elements;
  // The length byte has to match the bytes written: 300 modulo 256 is 44, and with that length the
  // next element would be looked for among the x's. Reading CAUSECODE afterwards shows that the
  // two stay in step.
  elements.AddString(Ie::CALLING_NAME, std::string(300, 'x')).AddU8(Ie::CAUSECODE, 16);
  auto decoded = DecodeElements(elements.Encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->String(Ie::CALLING_NAME)->size(), MAX_ELEMENT_BYTES);
  EXPECT_EQ(decoded->U8(Ie::CAUSECODE), 16);
}

struct BadCase {
  const char* what;
  std::vector<uint8_t> bytes;
};

TEST(Elements, ElementsThatRunPastTheEndAreRefused) {
  // The second case claims 5 bytes with 2 left, the third 255 with none left. A good element in
  // front does not save the list: the decode fails as a whole.
  const BadCase kCases[] = {
      {"an id without a length", {0x01}},
      {"a length past the end", {0x01, 0x05, '1', '2'}},
      {"a good element, then a length past the end", {0x0b, 0x02, 0x00, 0x02, 0x04, 0xFF}},
      {"a good element, then a lone id", {0x0b, 0x02, 0x00, 0x02, 0x04}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(DecodeElements(c.bytes));
  }
  // No bytes at all make a valid, empty list. An element of length 0 is likewise present, and Find
  // tells it from an absent one.
  auto none = DecodeElements({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->All().empty());
  auto empty_data = DecodeElements(std::vector<uint8_t>{0x19, 0x00});  // AUTOANSWER has none
  ASSERT_TRUE(empty_data);
  EXPECT_NE(empty_data->Find(Ie::AUTOANSWER), nullptr);
}

TEST(Md5Auth, TheResultIsTheMd5OfChallengeThenSecretInLowercaseHex) {
  // RFC 1321's test vectors, the challenge and the secret split anywhere.
  EXPECT_EQ(Md5Result("ab", "c"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Result("", "abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Result("", ""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Result("message ", "digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

}  // namespace
}  // namespace qxfax::iax2
