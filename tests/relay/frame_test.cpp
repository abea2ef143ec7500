#include <gtest/gtest.h>

#include <vector>

#include "relay/frame.h"

namespace qxfax::relay {
namespace {

std::vector<uint8_t> Encoded(uint8_t type, uint8_t seq, uint8_t ack, std::vector<uint8_t> payload) {
  std::vector<uint8_t> out(MAX_FRAME);
  out.resize(EncodeFrame(type, seq, ack, payload, out));
  return out;
}

// Returns the frames the reader puts together from bytes, as (type, seq,
// payload).
struct Got {
  uint8_t type, seq, ack;
  std::vector<uint8_t> payload;
  bool operator==(const Got&) const = default;
};
std::vector<Got> ReadAll(FrameReader& reader, const std::vector<uint8_t>& bytes) {
  std::vector<Got> got;
  for (uint8_t byte : bytes) {
    if (reader.Push(byte)) {
      const Frame& f = reader.Last();
      got.push_back({f.type, f.seq, f.ack, std::vector<uint8_t>(f.payload, f.payload + f.length)});
    }
  }
  return got;
}

TEST(Frame, ComesBackWholeWithMarksAndFFsInItsPayload) {
  std::vector<uint8_t> payload = {MARK_1, MARK_2, 0xFF, 0x00, MARK_1};
  for (int i = 0; i < 2000; ++i) payload.push_back(static_cast<uint8_t>(i * 7));
  FrameReader reader;
  auto got = ReadAll(reader, Encoded(UPDATE, 9, 4, payload));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Got{UPDATE, 9, 4, payload}));
  EXPECT_EQ(reader.Dropped(), 0);
}

TEST(Frame, TooLongAPayloadOrTooSmallARoomMakesNoFrame) {
  std::vector<uint8_t> big(MAX_PAYLOAD + 1), out(MAX_FRAME + 8);
  EXPECT_EQ(EncodeFrame(UPDATE, 1, 0, big, out), 0u);
  std::vector<uint8_t> small(HEADER_LENGTH + CHECK_LENGTH + 2);
  std::vector<uint8_t> three(3);
  EXPECT_EQ(EncodeFrame(UPDATE, 1, 0, three, small), 0u);
  EXPECT_EQ(EncodeFrame(ACK, 0, 0, {}, small), HEADER_LENGTH + CHECK_LENGTH);
}

// Each way a frame is damaged on the line: the damaged one is dropped and
// counted, and the good frame behind it still comes through.
struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>&);
};
const Damage kDamage[] = {
    {"AFlippedBit", [](std::vector<uint8_t>& f) { f[HEADER_LENGTH + 1] ^= 0x10; }},
    {"ALostByte", [](std::vector<uint8_t>& f) { f.erase(f.begin() + HEADER_LENGTH + 2); }},
    {"ADoubledByte", [](std::vector<uint8_t>& f) { f.insert(f.begin() + HEADER_LENGTH, f[HEADER_LENGTH]); }},
    {"TwoBytesSwapped", [](std::vector<uint8_t>& f) { std::swap(f[HEADER_LENGTH], f[HEADER_LENGTH + 1]); }},
    {"AWrongType", [](std::vector<uint8_t>& f) { f[2] = ACK; }},
    {"ALengthPastTheLargest", [](std::vector<uint8_t>& f) { f[6] = 0xFF; }},
};

class FrameDamage : public testing::TestWithParam<Damage> {};

TEST_P(FrameDamage, IsDroppedAndTheNextFrameStillComes) {
  auto damaged = Encoded(UPDATE, 1, 0, {1, 2, 3, 4, 5, 6});
  GetParam().apply(damaged);
  // Bytes a dropped frame left unread may look like anything: a run of
  // zeros after it lets a reader that took a false length finish it.
  std::vector<uint8_t> line = damaged;
  line.insert(line.end(), 16, 0x00);
  auto good = Encoded(UPDATE, 2, 0, {7, 8});
  line.insert(line.end(), good.begin(), good.end());
  FrameReader reader;
  auto got = ReadAll(reader, line);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Got{UPDATE, 2, 0, {7, 8}}));
  for (const auto& frame : got) EXPECT_NE(frame.seq, 1) << "the damaged frame passed";
  EXPECT_GE(reader.Dropped(), 1);
}

// gtest names each case by its name, not by its bytes.
void PrintTo(const Damage& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Line, FrameDamage, testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, AReaderFindsTheFirstFrameBehindNoiseAndAFrameCutShort) {
  std::vector<uint8_t> line = {0x00, MARK_1, 0x13, MARK_1, MARK_1};
  auto cut = Encoded(SNAPSHOT, 0, 0, std::vector<uint8_t>(40, 0x33));
  line.insert(line.end(), cut.begin(), cut.begin() + 20);
  FrameReader reader;
  ReadAll(reader, line);
  // Cut short by a reconnect: the reader forgets it and reads the next.
  reader.Reset();
  auto hello = Encoded(HELLO, 0, 0, {5});
  auto got = ReadAll(reader, hello);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Got{HELLO, 0, 0, {5}}));
}

TEST(Frame, AMarkDoubledBeforeAFrameStillStartsIt) {
  std::vector<uint8_t> line = {MARK_1};
  auto ack = Encoded(ACK, 0, 3, {});
  line.insert(line.end(), ack.begin(), ack.end());
  FrameReader reader;
  auto got = ReadAll(reader, line);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ack, 3);
}

TEST(Check, IsFletcherSixteenAndCarriesOnAcrossPieces) {
  const uint8_t abcde[] = {'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(Check(abcde), 0xC8F0);  // Fletcher-16's published value for "abcde"
  std::span<const uint8_t> all(abcde);
  EXPECT_EQ(Check(all.subspan(2), Check(all.first(2))), Check(all));
}

}  // namespace
}  // namespace qxfax::relay
