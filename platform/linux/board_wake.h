// A board that sleeps while nothing is posted: beside the windows of a
// memory image, one word for each window that a program bumps, at its idle,
// when it has written to that window since its last idle. The board waits on
// its word (a futex) instead of polling a window nothing wakes. The words lie
// in the image's last page, which stands for the BIOS's addresses: no program
// maps it as memory and no window byte changes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qxfax::linux {

// Where the words lie in the image file, 4 bytes a window in window order.
constexpr uint32_t WAKE_PAGE = 0xFF000;
constexpr uint32_t WAKE_PAGE_BYTES = 0x1000;

// Returns the window number of the board at segment (0 for segment 8000, 1
// for 8080, ...), the index of its word, or nullopt when segment is not the
// start of a window programs look at.
std::optional<std::size_t> WakeWindow(uint16_t segment);

// The programs' side: the wake page of an image, mapped shared and never
// touched from here: the kernel bumps a word and wakes its board in one
// call, and a word the file no longer holds (an image cut short) is then an
// error code, not a bus error.
class WakeSender {
 public:
  // Maps the wake page of the image open at fd, which must be open for
  // writing. Returns nullptr, with error set, when the file does not hold
  // the page (an image too short) or it cannot be mapped.
  static std::unique_ptr<WakeSender> Map(int fd, std::string& error);
  ~WakeSender();
  WakeSender(const WakeSender&) = delete;
  WakeSender& operator=(const WakeSender&) = delete;

  // Bumps the word of the window numbered window and wakes its board.
  // Returns whether the kernel took it: false for a window number out of
  // range or a page the file no longer holds.
  bool Wake(std::size_t window);

 private:
  explicit WakeSender(uint32_t* words) : words_(words) {}
  uint32_t* words_;
};

// How a wait for a wake-up ended.
enum class WakeEnd {
  WOKEN,      // the word changed: a program has written to the window
  TIMED_OUT,  // the time ran out first, or a signal came
};

// The board's side: waits on its word, as it stood when last looked at.
class WakeWait {
 public:
  // word is the board's word, or nullptr where there is none (an image that
  // cannot hold it): then every wait is a plain sleep.
  explicit WakeWait(uint32_t* word);

  // Whether a program can wake this wait at all.
  bool CanBeWoken() const { return word_ != nullptr; }

  // Sleeps until a program bumps the word or timeout passes. A bump since
  // the last wait ended (a post made while the board was looking at the
  // window) ends this one at once. Returns which came first.
  WakeEnd Wait(std::chrono::nanoseconds timeout);

 private:
  uint32_t Load() const;

  uint32_t* word_;
  uint32_t seen_ = 0;
};

// What a program's idle service does before it gives the processor away:
// the memory service registers itself, and each idle count (and each wait
// on the ticks) then wakes the boards the program wrote to.
class IdleWaker {
 public:
  virtual void AtIdle() = 0;

 protected:
  ~IdleWaker() = default;
};

// Makes waker the process's one idle waker, or none with nullptr.
void SetIdleWaker(IdleWaker* waker);
// Takes waker away, if it is the one set; another set since stays.
void ClearIdleWaker(IdleWaker* waker);
// Runs the idle waker, if one is set. The idle services call this.
void WakeAtIdle();

}  // namespace qxfax::linux
