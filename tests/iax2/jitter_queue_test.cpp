// The jitter queue: one frame each pop, in time order, silence for what is
// missing, and the slack of the prefill.
#include "iax2/jitter_queue.h"

#include <gtest/gtest.h>

namespace qxfax::iax2 {
namespace {

// A frame whose every sample is its number, so a popped frame says which.
VoiceFrame Numbered(int16_t n) {
  VoiceFrame frame;
  frame.fill(n);
  return frame;
}

// Pops count frames; returns each one's number, 0 for silence.
std::vector<int16_t> PopNumbers(JitterQueue& queue, int count) {
  std::vector<int16_t> numbers;
  for (int i = 0; i < count; ++i) {
    VoiceFrame out;
    out.fill(-1);
    bool real = queue.Pop(out);
    EXPECT_EQ(real, out[0] != 0);
    EXPECT_EQ(out[0], out[VOICE_SAMPLES - 1]);
    numbers.push_back(out[0]);
  }
  return numbers;
}

TEST(JitterQueue, NothingComesOutUntilThePrefillIsThere) {
  JitterQueue queue(16, 3);
  queue.Push(0, Numbered(1));
  queue.Push(20, Numbered(2));
  EXPECT_EQ(PopNumbers(queue, 2), (std::vector<int16_t>{0, 0}));
  queue.Push(40, Numbered(3));
  EXPECT_EQ(PopNumbers(queue, 4), (std::vector<int16_t>{1, 2, 3, 0}));
  EXPECT_EQ(queue.Underruns(), 1u);  // the silence before playing began is not one
}

TEST(JitterQueue, FramesOutOfOrderComeOutInTimeOrder) {
  JitterQueue queue(16, 3);
  queue.Push(40, Numbered(3));
  queue.Push(0, Numbered(1));
  queue.Push(20, Numbered(2));
  EXPECT_EQ(PopNumbers(queue, 3), (std::vector<int16_t>{1, 2, 3}));
}

TEST(JitterQueue, RepeatsAndFramesTooLateAreDropped) {
  JitterQueue queue(16, 1);
  EXPECT_TRUE(queue.Push(20, Numbered(2)));
  EXPECT_FALSE(queue.Push(20, Numbered(9)));
  EXPECT_EQ(PopNumbers(queue, 1), (std::vector<int16_t>{2}));
  EXPECT_FALSE(queue.Push(0, Numbered(1)));   // its time has gone
  EXPECT_FALSE(queue.Push(20, Numbered(2)));  // played already
  EXPECT_TRUE(queue.Push(40, Numbered(3)));
  EXPECT_EQ(queue.Dropped(), 3u);
  EXPECT_EQ(PopNumbers(queue, 1), (std::vector<int16_t>{3}));
}

TEST(JitterQueue, ABurstPastCapacityDropsTheOldest) {
  JitterQueue queue(4, 2);
  for (int16_t n = 1; n <= 6; ++n) queue.Push(20u * n, Numbered(n));
  EXPECT_EQ(queue.Depth(), 4u);
  EXPECT_EQ(queue.Dropped(), 2u);
  EXPECT_EQ(PopNumbers(queue, 5), (std::vector<int16_t>{3, 4, 5, 6, 0}));
  EXPECT_FALSE(queue.Push(40, Numbered(2)));  // older than what was played
}

TEST(JitterQueue, TimesKeepTheirOrderAcrossTheWrap) {
  JitterQueue queue(16, 2);
  queue.Push(4, Numbered(2));
  queue.Push(0xFFFFFFF0u, Numbered(1));
  EXPECT_EQ(PopNumbers(queue, 2), (std::vector<int16_t>{1, 2}));
}

}  // namespace
}  // namespace qxfax::iax2
