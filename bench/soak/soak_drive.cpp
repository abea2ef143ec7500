#include "bench/soak/soak_drive.h"

#include <signal.h>

#include <chrono>

namespace qxfax::soak {

namespace {

// How long a program whose input closed may take to be seen ended: its exit
// (a sanitizer's leak check) and our next look, on a loaded machine.
constexpr auto CLOSED_TO_END = std::chrono::seconds(5);

}  // namespace

void Stop(test::Process& program, const std::string& why, Driven& driven) {
  program.Signal(SIGKILL);
  program.Wait();
  driven.stopped = why;
}

bool Keyboard::Type(std::string_view key, std::string& why) {
  if (!closed_.empty()) return true;
  std::string error;
  if (program_.Write(key, error)) return true;
  if (!program_.InputClosed()) {
    why = "cannot type into it: " + error;
    return false;
  }
  closed_ = error;
  closed_at_ = Clock::now();
  return true;
}

bool Keyboard::TypeDue(const std::vector<Press>& presses, Clock::time_point started,
                       Clock::time_point now, std::string& why) {
  typed_.resize(presses.size());
  for (std::size_t i = 0; i < presses.size(); ++i) {
    if (typed_[i] || now < started + presses[i].at) continue;
    typed_[i] = true;
    if (!Type(presses[i].key, why)) return false;
  }
  return true;
}

std::string Keyboard::ClosedYetRunning(Clock::time_point now) const {
  if (closed_.empty() || now - closed_at_ < CLOSED_TO_END) return {};
  return "its input closed (" + closed_ + "), yet it did not end";
}

}  // namespace qxfax::soak
