#include "platform/linux/program_memory.h"

#include <cstdio>

namespace qxfax::linux {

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
  std::string path = MemoryImagePath();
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
  return *answering_;
}

}  // namespace qxfax::linux
