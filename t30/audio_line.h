// A telephone line between two audio ends in one process, frame by frame in
// lockstep: what each sends the other hears in the same 20 ms, with the
// faults a real line has, when asked for. A call of minutes runs in well
// under a second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

#include "t30/fax_call.h"
#include "t30/wav_writer.h"

namespace qxfax::t30 {

// Noise on both directions from from_seconds to to_seconds of the call.
struct LineNoise {
  float level_dbm0 = -50;
  double from_seconds = 0;
  double to_seconds = 1e9;  // for ever
};

struct LineFaults {
  std::optional<LineNoise> noise;
  double drop_rate = 0;  // the share of frames lost each way, heard as silence
  uint32_t seed = 1;     // the same seed loses the same frames
  std::optional<double> cut_after_seconds;  // then silence both ways for good
};

class AudioLine {
 public:
  explicit AudioLine(LineFaults faults = {});
  ~AudioLine();

  // Every frame each side sends, before the line's faults, goes to wav.
  void Record(WavWriter* wav) { wav_ = wav; }

  // One frame each way.
  void Step(AudioCall& caller, AudioCall& answerer);
  // Steps until both ends are done or seconds of line audio have passed.
  // Returns the seconds it ran.
  double Run(AudioCall& caller, AudioCall& answerer, double seconds);

  double Seconds() const { return static_cast<double>(frames_) * FRAME_SAMPLES / SAMPLES_PER_SECOND; }
  uint64_t DroppedFrames() const { return dropped_; }

 private:
  struct Noise;
  void Impair(std::span<int16_t, FRAME_SAMPLES> frame, Noise* noise);

  LineFaults faults_;
  std::unique_ptr<Noise> to_answerer_, to_caller_;
  std::mt19937 dice_;
  std::bernoulli_distribution drop_;
  WavWriter* wav_ = nullptr;
  uint64_t frames_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace qxfax::t30
