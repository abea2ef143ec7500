// The soak's board: the tests' random play on a real memory image, in real
// time, holding its window's lock as faxboard does; and the ways a board
// goes away: killed (the lock gone, the signature left), its image cut
// short, or hung with the lock still held.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "bench/soak/soak.h"
#include "platform/linux/memory_image.h"
#include "tests/support/random_board.h"

namespace qxfax::soak {

using Clock = std::chrono::steady_clock;

enum class Going { NONE, KILLED, CUT, HUNG };
// "played" (it did not go), "killed", "cut" or "hung": the figures' words.
const char* GoingWord(Going how);

class SoakBoard {
 public:
  // Makes the image dir/memory and takes a window at a random segment.
  // Ready() tells whether that worked.
  SoakBoard(const std::string& dir, uint32_t seed, const test::RandomPlaySettings& play);
  ~SoakBoard();
  SoakBoard(const SoakBoard&) = delete;
  SoakBoard& operator=(const SoakBoard&) = delete;

  bool Ready() const { return memory_ != nullptr; }
  const std::string& Image() const { return image_; }
  uint16_t Segment() const { return segment_; }

  // One look at COMMAND, while the board plays.
  void Look();
  // The board goes, in one of its ways; it looks no more.
  void Go(Going how);
  // A run's turn of the board while it plays: it goes in the way drawn
  // (NONE: it stays) once it has made goes_after moves, else it looks.
  void Turn(Going how, uint32_t goes_after);
  bool Playing() const { return going_ == Going::NONE; }
  Going HowItWent() const { return going_; }
  const test::RandomPlay& Play() const { return play_; }
  // When it began to close, or went; Clock::time_point{} while neither.
  Clock::time_point EndGiven() const { return end_given_; }
  // The board's part of a run's figures: how it went, its moves, and the
  // time from the end it gave the run until now.
  void Tell(Outcome& outcome) const;

 private:
  std::string image_;
  uint16_t segment_ = 0;
  int lock_ = -1;
  std::unique_ptr<linux::MappedMemory> memory_;
  test::RandomPlay play_;
  uint8_t last_seen_ = 0;
  Going going_ = Going::NONE;
  Clock::time_point end_given_{};
};

}  // namespace qxfax::soak
