// The messages between two peer boards: the line kinds of the hello, and a
// batch of audio frames coded and read back. What a peer sends is outside
// bytes: a batch too short, too long, of no frames or of a strange done is
// refused.
#include "emulator/peer_protocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace qxfax::test {
namespace {

using emulator::BatchHead;
namespace peer = emulator::peer;

constexpr std::size_t SAMPLES = peer::FRAME_BYTES / 2;

TEST(PeerProtocolTest, EachLineKindIsItsOwnByteAndName) {
  struct Case {
    emulator::LineKind kind;
    char byte;
    const char* name;
  };
  const Case kCases[] = {{emulator::LineKind::FAX, 'f', "fax audio"},
                         {emulator::LineKind::T38, 't', "T.38"},
                         {emulator::LineKind::BYTES, 'b', "bytes"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(emulator::LineKindByte(c.kind), c.byte);
    EXPECT_EQ(emulator::LineKindOf(static_cast<uint8_t>(c.byte)), c.kind);
    EXPECT_STREQ(emulator::LineKindName(c.kind), c.name);
  }
  for (uint8_t byte : {uint8_t{0}, uint8_t{'F'}, uint8_t{'x'}, uint8_t{0xff}}) {
    EXPECT_FALSE(emulator::LineKindOf(byte).has_value()) << int(byte);
  }
}

// Samples that differ in both bytes and in sign, so that a swap or a lost
// sign shows.
std::vector<int16_t> Samples(std::size_t frames) {
  std::vector<int16_t> samples(frames * SAMPLES);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(i * 7919 % 65536 - 32768);
  }
  return samples;
}

TEST(PeerProtocolTest, ABatchIsItsKindCountDoneAndLittleEndianSamples) {
  std::vector<int16_t> samples = Samples(2);
  samples[0] = 0x1234;
  samples[1] = -2;
  std::vector<uint8_t> message = {0xAA};  // what was there before stays
  emulator::EncodeAudioBatch(true, samples, message);
  ASSERT_EQ(message.size(), 1 + peer::BATCH_HEAD_BYTES + 2 * peer::FRAME_BYTES);
  EXPECT_EQ(message[0], 0xAA);
  EXPECT_EQ(message[1], 'M');
  EXPECT_EQ(message[2], 2);
  EXPECT_EQ(message[3], 1);
  EXPECT_EQ(message[4], 0x34);
  EXPECT_EQ(message[5], 0x12);
  EXPECT_EQ(message[6], 0xFE);
  EXPECT_EQ(message[7], 0xFF);
}

TEST(PeerProtocolTest, EveryBatchSizeComesBackAsItWent) {
  for (std::size_t frames : {std::size_t{1}, std::size_t{10}, peer::MOST_BATCH_FRAMES}) {
    for (bool done : {false, true}) {
      SCOPED_TRACE(std::to_string(frames) + (done ? " done" : ""));
      std::vector<int16_t> samples = Samples(frames);
      std::vector<uint8_t> message;
      emulator::EncodeAudioBatch(done, samples, message);
      ASSERT_EQ(message[0], peer::AUDIO_BATCH);
      auto head = emulator::DecodeBatchHead(std::span<const uint8_t, 2>(message.data() + 1, 2));
      ASSERT_TRUE(head.has_value());
      EXPECT_EQ(head->frames, frames);
      EXPECT_EQ(head->done, done);
      std::vector<int16_t> back(frames * SAMPLES);
      ASSERT_TRUE(emulator::DecodeFrames(
          std::span<const uint8_t>(message).subspan(peer::BATCH_HEAD_BYTES), back));
      EXPECT_EQ(back, samples);
    }
  }
}

TEST(PeerProtocolTest, ABatchHeadOfNoneTooManyOrAStrangeDoneIsRefused) {
  struct Case {
    std::array<uint8_t, 2> head;
    bool good;
  };
  const Case kCases[] = {
      {{1, 0}, true},
      {{static_cast<uint8_t>(peer::MOST_BATCH_FRAMES), 1}, true},
      {{0, 0}, false},
      {{static_cast<uint8_t>(peer::MOST_BATCH_FRAMES + 1), 0}, false},
      {{255, 0}, false},
      {{1, 2}, false},
      {{1, 0xff}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.head[0]) + "," + std::to_string(c.head[1]));
    EXPECT_EQ(emulator::DecodeBatchHead(c.head).has_value(), c.good);
  }
}

TEST(PeerProtocolTest, ABodyThatIsNotWholeFramesOrNotTheHeadsSizeIsRefused) {
  std::vector<uint8_t> body(3 * peer::FRAME_BYTES, 0x11);
  std::vector<int16_t> three(3 * SAMPLES), two(2 * SAMPLES);
  EXPECT_TRUE(emulator::DecodeFrames(body, three));
  EXPECT_FALSE(emulator::DecodeFrames(body, two));
  EXPECT_FALSE(emulator::DecodeFrames(std::span<const uint8_t>(body).first(body.size() - 1), three));
  std::vector<int16_t> odd(3 * SAMPLES - 1);
  EXPECT_FALSE(emulator::DecodeFrames(std::span<const uint8_t>(body).first(body.size() - 2), odd));
}

// The bounded reads and sends a board's thread lives by: a peer that sends
// less than a message, or stops reading, costs a bounded wait, not the
// thread.
TEST(PeerProtocolTest, AShortMessageOrAFullSocketEndsInTime) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  uint8_t part[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(emulator::SendAll(pair[0], part, sizeof part, 100));
  uint8_t got[8] = {};
  EXPECT_FALSE(emulator::ReadAll(pair[1], got, sizeof got, 50));
  // The whole of it, sent in two pieces, is read as one.
  ASSERT_TRUE(emulator::SendAll(pair[0], part, 3, 100));
  ASSERT_TRUE(emulator::SendAll(pair[0], part + 3, 2, 100));
  uint8_t whole[5] = {};
  EXPECT_TRUE(emulator::ReadAll(pair[1], whole, sizeof whole, 100));
  EXPECT_EQ(std::memcmp(whole, part, sizeof part), 0);
  // Nobody reads pair[1]: sends fill it, then one fails.
  std::vector<uint8_t> block(1 << 16, 0);
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) failed = !emulator::SendAll(pair[0], block.data(), block.size(), 20);
  EXPECT_TRUE(failed);
  // A stop ends a read at once; a closed peer ends it too.
  std::atomic<bool> stop{true};
  EXPECT_FALSE(emulator::ReadAll(pair[0], got, 1, 60000, &stop));
  close(pair[1]);
  EXPECT_FALSE(emulator::ReadAll(pair[0], got, 1, 60000));
  close(pair[0]);
}

}  // namespace
}  // namespace qxfax::test
