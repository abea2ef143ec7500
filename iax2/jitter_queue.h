// Voice from the network, one 20-ms frame at a time to the audio side. UDP
// brings frames in bursts and now and then out of order; a fax modem needs
// one frame every 20 ms without fail, so frames wait here in timestamp
// order and a frame that is not there when due is silence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

namespace qxfax::iax2 {

constexpr std::size_t VOICE_SAMPLES = 160;  // 20 ms at 8 kHz
constexpr uint32_t VOICE_FRAME_MS = 20;
using VoiceFrame = std::array<int16_t, VOICE_SAMPLES>;

class JitterQueue {
 public:
  // capacity: the most frames held (more drops the oldest); prefill: the
  // frames gathered before the first is handed out, the slack for a burst.
  explicit JitterQueue(std::size_t capacity = 16, std::size_t prefill = 4);

  // A frame that arrived with its call time; one already handed out, or a
  // second with the same time, is dropped. Returns whether it was kept.
  bool Push(uint32_t timestamp_ms, std::span<const int16_t, VOICE_SAMPLES> samples);
  // The next frame, or silence while filling up or when none has come.
  // Returns whether out is a frame from the network.
  bool Pop(std::span<int16_t, VOICE_SAMPLES> out);
  void Clear();

  std::size_t Depth() const { return frames_.size(); }
  // Frames handed out as silence since playing began, and frames dropped
  // (late, repeated or over capacity).
  std::size_t Underruns() const { return underruns_; }
  std::size_t Dropped() const { return dropped_; }

 private:
  struct Entry {
    uint32_t timestamp_ms;
    VoiceFrame samples;
  };
  std::size_t capacity_;
  std::size_t prefill_;
  std::deque<Entry> frames_;
  bool playing_ = false;
  bool any_played_ = false;
  uint32_t last_played_ms_ = 0;
  std::size_t underruns_ = 0;
  std::size_t dropped_ = 0;
};

}  // namespace qxfax::iax2
