// relay.com's frame sent byte by byte from the shadow (FrameOut), run on
// Linux beside relay/: the bytes on the line are the ones EncodeFrame makes
// of the payload AddChanges and RunWriter put together, frame for frame,
// and the shadow ends the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emulator/dos/relay_frame_out.h"
#include "relay/frame.h"
#include "relay/runs.h"

namespace qxfax::test {
namespace {

using boardtsr::FrameOut;
using Window = std::vector<uint8_t>;

constexpr uint16_t SPLIT = 88;  // the relay's settings end: the data buffer's start
constexpr uint16_t COMMAND = relay::COMMAND_OFFSET;
constexpr uint8_t ACK = 3;

// The frames the relay made before it sent from the shadow: the payload in
// a buffer of its own, encoded whole. Returns the frame, empty when there
// was nothing to send.
std::vector<uint8_t> EncodedUpdate(const Window& now, Window& shadow, uint8_t seq) {
  std::vector<uint8_t> room(relay::MAX_PAYLOAD);
  relay::RunWriter writer(room, 0);
  auto read = [&now](uint16_t offset) { return now[offset]; };
  bool all = relay::AddChanges(read, shadow.data(), 0, SPLIT, writer);
  uint8_t command = now[COMMAND];
  if (command != shadow[COMMAND]) {
    all = all && relay::AddChanges(read, shadow.data(), SPLIT, relay::WINDOW_LENGTH, writer);
    if (all && writer.Add(COMMAND, std::span<const uint8_t>(&command, 1)))
      shadow[COMMAND] = command;
  }
  if (writer.Empty()) return {};
  std::vector<uint8_t> frame(relay::MAX_FRAME);
  frame.resize(relay::EncodeFrame(relay::UPDATE, seq, ACK, writer.Written(), frame));
  return frame;
}

// Returns every byte out of frame until it is done.
std::vector<uint8_t> Drain(FrameOut& out, const Window& shadow) {
  std::vector<uint8_t> bytes;
  while (out.Busy() && bytes.size() <= relay::MAX_FRAME) bytes.push_back(out.Next(shadow.data()));
  return bytes;
}

// The same with FrameOut.
std::vector<uint8_t> StreamedUpdate(FrameOut& out, const Window& now, Window& shadow, uint8_t seq) {
  out.BeginUpdate(SPLIT);
  auto read = [&now](uint16_t offset) { return now[offset]; };
  bool all = out.AddChanges(read, shadow.data(), 0, SPLIT);
  uint8_t command = now[COMMAND];
  if (command != shadow[COMMAND]) {
    all = all && out.AddChanges(read, shadow.data(), SPLIT, relay::WINDOW_LENGTH);
    if (all && out.AddCommand(command)) shadow[COMMAND] = command;
  }
  if (out.Empty()) return {};
  out.StartUpdate(seq, ACK);
  return Drain(out, shadow);
}

Window Noise(uint16_t length, uint32_t seed) {
  Window bytes(length);
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

struct Change {
  const char* what;
  uint16_t from;  // the bytes written into the window over [from, to)
  uint16_t to;
  bool post;  // and a code posted in COMMAND
};

const Change kCases[] = {
    {"one setting, no code", 20, 21, false},
    {"settings on both sides of COMMAND", 2, 12, false},
    {"a data block with its code", SPLIT, SPLIT + 1960, true},
    {"across the settings' end, with a code", 60, 300, true},
    {"across the settings' end, no code: the data waits", 60, 300, false},
    {"a code alone", 0, 0, true},
    {"the whole window: more than one frame holds", 0, relay::WINDOW_LENGTH, true},
};

TEST(RelayFrameOut, PutsOutTheFramesEncodeFrameMakesOfTheSamePayload) {
  for (const Change& change : kCases) {
    SCOPED_TRACE(change.what);
    Window before = Noise(relay::WINDOW_LENGTH, 7);
    Window now = before;
    Window fresh = Noise(relay::WINDOW_LENGTH, 8);
    for (uint16_t i = change.from; i < change.to; ++i) {
      // Some bytes written as they stood, which cuts the runs short.
      if (i % 97 != 0) now[i] = static_cast<uint8_t>(before[i] ^ (fresh[i] | 1u));
    }
    if (change.post) now[COMMAND] = static_cast<uint8_t>(before[COMMAND] + 1);

    Window old_shadow = before, new_shadow = before;
    FrameOut out;
    int frames = 0;
    for (uint8_t seq = 1; seq < 10; ++seq) {
      std::vector<uint8_t> expected = EncodedUpdate(now, old_shadow, seq);
      std::vector<uint8_t> streamed = StreamedUpdate(out, now, new_shadow, seq);
      ASSERT_EQ(streamed, expected) << "frame " << int{seq};
      if (expected.empty()) break;
      ++frames;
    }
    EXPECT_EQ(new_shadow, old_shadow);
    EXPECT_GE(frames, 1);
    EXPECT_EQ(frames > 1, change.to - change.from > 2000);
  }
}

TEST(RelayFrameOut, ASnapshotIsTheNonceAndTheWholeShadowAsOneRun) {
  Window shadow = Noise(relay::WINDOW_LENGTH, 9);
  std::vector<uint8_t> payload = {0x42, 0, 0, 0, relay::WINDOW_LENGTH >> 8};
  payload.insert(payload.end(), shadow.begin(), shadow.end());
  std::vector<uint8_t> expected(relay::MAX_FRAME);
  expected.resize(relay::EncodeFrame(relay::SNAPSHOT, 0, ACK, payload, expected));

  FrameOut out;
  out.StartSnapshot(0x42, ACK);
  EXPECT_EQ(Drain(out, shadow), expected);
}

TEST(RelayFrameOut, AnAckOrANakCarriesNoPayload) {
  for (uint8_t type : {uint8_t{relay::ACK}, uint8_t{relay::NAK}}) {
    std::vector<uint8_t> expected(relay::MAX_FRAME);
    expected.resize(relay::EncodeFrame(type, 0, ACK, {}, expected));
    FrameOut out;
    out.StartEmpty(type, ACK);
    EXPECT_EQ(Drain(out, Window(relay::WINDOW_LENGTH)), expected) << type;
  }
}

// A byte faxboard writes while the frame is on its way goes out as the
// shadow holds it then, and the check covers what went out: faxboard's
// reader takes the frame.
TEST(RelayFrameOut, AByteWrittenIntoTheShadowOnTheWayGoesOutAsWrittenUnderAGoodCheck) {
  Window shadow(relay::WINDOW_LENGTH), now(relay::WINDOW_LENGTH);
  for (uint16_t i = 100; i < 110; ++i) now[i] = 0x11;
  now[COMMAND] = 9;
  FrameOut out;
  out.BeginUpdate(SPLIT);
  auto read = [&now](uint16_t offset) { return now[offset]; };
  ASSERT_TRUE(out.AddChanges(read, shadow.data(), 0, SPLIT));
  ASSERT_TRUE(out.AddChanges(read, shadow.data(), SPLIT, relay::WINDOW_LENGTH));
  ASSERT_TRUE(out.AddCommand(9));
  out.StartUpdate(1, ACK);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(out.Next(shadow.data()));
  shadow[105] = 0x77;
  shadow[COMMAND] = 0x80;  // an answer: COMMAND's run still carries the code posted
  std::vector<uint8_t> rest = Drain(out, shadow);
  bytes.insert(bytes.end(), rest.begin(), rest.end());

  relay::FrameReader reader;
  bool complete = false;
  for (uint8_t byte : bytes) complete = reader.Push(byte);
  ASSERT_TRUE(complete);
  std::vector<uint8_t> payload(reader.Last().Payload().begin(), reader.Last().Payload().end());
  std::vector<uint8_t> runs = {0,    100,  0,    10,   0,    0x11,    0x11, 0x11, 0x11, 0x11,
                               0x77, 0x11, 0x11, 0x11, 0x11, COMMAND, 0,    1,    0,    9};
  EXPECT_EQ(payload, runs);
}

}  // namespace
}  // namespace qxfax::test
