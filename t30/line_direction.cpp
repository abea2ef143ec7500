/*
 * Puts one direction's faults on its audio: a cut or lost frame becomes silence, any other may get
 * noise. Cut and Lose also stand alone, for packets.
 */
#include "t30/line_direction.h"

#include <spandsp.h>

#include <algorithm>

namespace qxfax::t30 {

struct LineDirection::Noise {
  Noise(int seed, float level) : state(awgn_init_dbm0(nullptr, seed, level)) {}
  ~Noise() { awgn_free(state); }
  awgn_state_t* state;
};

// Doubling the seed keeps dice apart: seed 3 gives 6 and 7, seed 4 gives 8 and 9. The clamp is
// there because bernoulli_distribution requires 0 to 1.
LineDirection::LineDirection(const LineFaults& faults, unsigned direction)
    : faults_(faults), dice_(faults.seed * 2 + direction),
      drop_(std::clamp(faults.drop_rate, 0.0, 1.0)) {
  if (faults_.noise) {
    noise_ = std::make_unique<Noise>(static_cast<int>(faults_.seed + direction),
                                     faults_.noise->level_dbm0);
  }
}

LineDirection::~LineDirection() = default;

bool LineDirection::Cut(double seconds) const {
  return faults_.cut_after_seconds && seconds >= *faults_.cut_after_seconds;
}

bool LineDirection::Lose() {
  if (faults_.drop_rate <= 0 || !drop_(dice_)) return false;
  ++dropped_;
  return true;
}

void LineDirection::Impair(std::span<int16_t, FRAME_SAMPLES> frame, double seconds) {
  // Cut comes first, so a cut frame draws no dice and is not counted in dropped_.
  if (Cut(seconds) || Lose()) {
    std::fill(frame.begin(), frame.end(), int16_t{0});
    return;
  }
  if (noise_ && seconds >= faults_.noise->from_seconds && seconds < faults_.noise->to_seconds) {
    for (int16_t& sample : frame) {
      // Summed as int: 32760 + 20 is held at 32767 instead of wrapping negative.
      int sum = sample + awgn(noise_->state);
      sample = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
  }
}

}  // namespace qxfax::t30
