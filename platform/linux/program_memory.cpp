#include "platform/linux/program_memory.h"

#include <cstdio>

namespace qxfax::linux {

ProgramMemory::~ProgramMemory() { ClearIdleWaker(this); }

void ProgramMemory::AtIdle() {
  auto written = live_->TakeWritten();
  for (std::size_t window = 0; written.any() && window < written.size(); ++window) {
    if (written.test(window)) {
      written.reset(window);
      wake_->Wake(window);
    }
  }
}

void ProgramMemory::Hint(const std::string& line) {
  if (hint_time_ == HintTime::AT_ONCE) {
    std::fprintf(stderr, "%s: %s\n", program_, line.c_str());
  } else {
    held_hint_ = line;
  }
}

void ProgramMemory::SayHint() {
  if (held_hint_.empty()) return;
  std::fprintf(stderr, "%s: %s\n", program_, held_hint_.c_str());
  held_hint_.clear();
}

platform::PhysicalMemory& ProgramMemory::Open() {
  std::string path = MemoryImagePath().path;
  std::string error;
  mapped_ = OpenMemory(path, error);
  if (!mapped_) {
    Hint(error);
    empty_ = std::make_unique<EmptyBus>();
    answering_ = empty_.get();
    return *answering_;
  }
  if (mapped_->File() < 0) {
    // /dev/mem: a real board, whose bus answers for itself.
    answering_ = mapped_.get();
    return *answering_;
  }
  live_ = std::make_unique<LiveWindows>(*mapped_, mapped_->File());
  if (!live_->AnyHeld()) {
    Hint("no faxboard serves the memory image at " + path + "; is faxboard running?");
  }
  answering_ = live_.get();
  // An image too short to hold the wake-up page has its boards look at
  // their windows in their own rhythm, unwoken.
  std::string no_wake;
  wake_ = WakeSender::Map(mapped_->File(), no_wake);
  if (wake_) SetIdleWaker(this);
  return *answering_;
}

}  // namespace qxfax::linux
