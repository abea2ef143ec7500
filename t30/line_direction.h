// One direction of a telephone line, for an owner that carries each
// direction itself (two processes, each end its own): the same faults
// AudioLine puts on both directions, put on the frames of one.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <span>

#include "t30/audio_line.h"

namespace qxfax::t30 {

class LineDirection {
 public:
  // faults as AudioLine takes them; direction (0 or 1) picks a noise
  // source and a frame loss of its own, so that the two directions of one
  // seed differ, as AudioLine's do.
  LineDirection(const LineFaults& faults, unsigned direction);
  ~LineDirection();

  // Puts the line's faults on a frame heard at seconds into the call.
  void Impair(std::span<int16_t, FRAME_SAMPLES> frame, double seconds);
  // Returns whether the line is cut at seconds: a packet line loses all.
  bool Cut(double seconds) const;
  // Returns whether the next frame or packet is lost, from the seeded dice.
  bool Lose();
  uint64_t Dropped() const { return dropped_; }

 private:
  struct Noise;
  LineFaults faults_;
  std::unique_ptr<Noise> noise_;
  std::mt19937 dice_;
  std::bernoulli_distribution drop_;
  uint64_t dropped_ = 0;
};

}  // namespace qxfax::t30
