#include "iax2/jitter_queue.h"

#include <algorithm>

namespace qxfax::iax2 {
namespace {

// Timestamps wrap; a is before b when the distance forward from a is the
// shorter way round.
bool Before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

JitterQueue::JitterQueue(std::size_t capacity, std::size_t prefill)
    : capacity_(std::max<std::size_t>(capacity, 1)), prefill_(std::min(prefill, capacity_)) {}

bool JitterQueue::Push(uint32_t timestamp_ms, std::span<const int16_t, VOICE_SAMPLES> samples) {
  if (any_played_ && !Before(last_played_ms_, timestamp_ms)) {
    ++dropped_;
    return false;
  }
  auto at = std::find_if(frames_.begin(), frames_.end(),
                         [&](const Entry& entry) { return !Before(entry.timestamp_ms, timestamp_ms); });
  if (at != frames_.end() && at->timestamp_ms == timestamp_ms) {
    ++dropped_;
    return false;
  }
  Entry entry{timestamp_ms, {}};
  std::copy(samples.begin(), samples.end(), entry.samples.begin());
  frames_.insert(at, entry);
  if (frames_.size() > capacity_) {
    // Being this far behind means the far end's clock runs ahead of ours:
    // the oldest frame is the one whose time has gone.
    last_played_ms_ = frames_.front().timestamp_ms;
    any_played_ = true;
    frames_.pop_front();
    ++dropped_;
  }
  return true;
}

bool JitterQueue::Pop(std::span<int16_t, VOICE_SAMPLES> out) {
  if (!playing_ && frames_.size() >= std::max<std::size_t>(prefill_, 1)) playing_ = true;
  if (!playing_ || frames_.empty()) {
    if (playing_) ++underruns_;
    std::fill(out.begin(), out.end(), int16_t{0});
    return false;
  }
  const Entry& entry = frames_.front();
  std::copy(entry.samples.begin(), entry.samples.end(), out.begin());
  last_played_ms_ = entry.timestamp_ms;
  any_played_ = true;
  frames_.pop_front();
  return true;
}

void JitterQueue::Clear() {
  frames_.clear();
  playing_ = false;
  any_played_ = false;
  underruns_ = 0;
  dropped_ = 0;
}

}  // namespace qxfax::iax2
