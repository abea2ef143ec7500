// The calls that wait for the board's program: those given on the command
// line and those handed over by peer boards. Peers' threads add, the board
// takes.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

#include "emulator/line.h"

namespace qxfax::emulator {

class IncomingQueue {
 public:
  void Add(IncomingCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  void AddFirst(IncomingCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_front(std::move(call));
  }
  bool Empty() {
    std::lock_guard lock(mutex_);
    return calls_.empty();
  }
  std::optional<IncomingCall> Take() {
    std::lock_guard lock(mutex_);
    if (calls_.empty()) return std::nullopt;
    IncomingCall call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

  // The board's own line: in a call of its own, or holding a call its
  // program has not taken yet. A peer that dials then hears busy.
  void SetInCall(bool in_call) { in_call_ = in_call; }
  bool Busy() { return in_call_ || !Empty(); }

 private:
  std::mutex mutex_;
  std::deque<IncomingCall> calls_;
  std::atomic<bool> in_call_ = false;
};

}  // namespace qxfax::emulator
