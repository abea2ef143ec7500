/*
 * Carries audio between two call ends one frame at a time. Step collects a frame from each end,
 * records both, puts the faults on each and only then delivers them; Run repeats this until both
 * ends are done or the time is up. The count of frames is the only clock, so fault times follow
 * the audio.
 */
#include "t30/audio_line.h"

#include <spandsp.h>

#include <algorithm>
#include <array>

namespace qxfax::t30 {

// SpanDSP's white Gaussian noise, one source for each direction.
struct AudioLine::Noise {
  Noise(int seed, float level) : state(awgn_init_dbm0(nullptr, seed, level)) {}
  ~Noise() { awgn_free(state); }
  awgn_state_t* state;
};

AudioLine::AudioLine(LineFaults faults)
    : faults_(faults), dice_(faults.seed), drop_(std::clamp(faults.drop_rate, 0.0, 1.0)) {
  if (faults_.noise) {
    to_answerer_ = std::make_unique<Noise>(static_cast<int>(faults_.seed), faults_.noise->level_dbm0);
    // A seed of its own keeps the two directions from carrying identical noise.
    to_caller_ = std::make_unique<Noise>(static_cast<int>(faults_.seed) + 1, faults_.noise->level_dbm0);
  }
}

AudioLine::~AudioLine() = default;

void AudioLine::Impair(std::span<int16_t, FRAME_SAMPLES> frame, Noise* noise) {
  double now = Seconds();
  if (faults_.cut_after_seconds && now >= *faults_.cut_after_seconds) {
    std::fill(frame.begin(), frame.end(), int16_t{0});
    return;
  }
  // Both directions draw from the same dice, so the order of the Impair calls in Step decides
  // which frames a seed loses.
  if (drop_(dice_)) {
    ++dropped_;
    std::fill(frame.begin(), frame.end(), int16_t{0});
    return;
  }
  if (noise && now >= faults_.noise->from_seconds && now < faults_.noise->to_seconds) {
    for (int16_t& sample : frame) {
      // Summed as int so that a loud sample is clipped at the 16-bit limits instead of wrapping.
      int sum = sample + awgn(noise->state);
      sample = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
  }
}

void AudioLine::Step(AudioCall& caller, AudioCall& answerer) {
  std::array<int16_t, FRAME_SAMPLES> from_caller, from_answerer;
  caller.Transmit(from_caller);
  answerer.Transmit(from_answerer);
  if (wav_) wav_->Write(from_caller, from_answerer);
  Impair(from_caller, to_answerer_.get());
  Impair(from_answerer, to_caller_.get());
  answerer.Receive(from_caller);
  caller.Receive(from_answerer);
  ++frames_;
}

double AudioLine::Run(AudioCall& caller, AudioCall& answerer, double seconds) {
  double start = Seconds();
  while (!(caller.Done() && answerer.Done()) && Seconds() - start < seconds) Step(caller, answerer);
  return Seconds() - start;
}

}  // namespace qxfax::t30
