// A board that goes wrong in every way it can, from a seed: wrong answers,
// answers that never come or come late, codes written on its own, results,
// block lengths and text bytes of any value. After a number of actions it
// closes: it answers so that every exchange of either program ends, which is
// how a test tells a program that ends from one that does not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "board/mailbox.h"
#include "tests/support/dice.h"
#include "tests/support/fake_memory.h"

namespace qxfax::test {

struct RandomPlaySettings {
  uint32_t seed = 1;
  uint32_t actions = 20;          // answers and codes of its own before it closes
  uint32_t long_silence = 10;     // looks that a rare silent spell lasts
  uint32_t own_code_odds = 64;    // with nothing to answer, a code of its own once in so many looks
  // Closing, looks after an answer before it writes codes of its own: long
  // enough for the program to see the answer, which they would hide.
  uint32_t closing_quiet = 16;
};

// The decisions, apart from how the board reaches the window, so the fake
// board here and the soak's board over a real image play the same game.
class RandomPlay {
 public:
  explicit RandomPlay(const RandomPlaySettings& settings);

  // One look at COMMAND: fresh says whether the program has written it since
  // the last look. Whatever the board does goes into window.
  void Look(board::Mailbox& window, bool fresh);

  bool Closing() const { return actions_ >= settings_.actions; }
  uint32_t Actions() const { return actions_; }
  // Every EOP it wrote, answers and codes of its own alike.
  uint32_t EopsWritten() const { return eops_; }
  // Looks since it began to close.
  uint64_t LooksWhileClosing() const { return closing_looks_; }

 private:
  uint32_t Below(uint32_t n) { return dice_.Below(n); }
  uint8_t AnyCode();
  uint8_t RightAnswer(uint8_t posted);
  std::optional<uint8_t> Answer(uint8_t posted);
  // Leaves random results, block lengths, blocks and text bytes.
  void Scribble(board::Mailbox& window);
  void Write(board::Mailbox& window, uint8_t code);
  void Close(board::Mailbox& window, bool fresh);

  RandomPlaySettings settings_;
  Dice dice_;
  std::optional<uint8_t> pending_;  // a code posted and not yet answered
  uint32_t delay_ = 0;              // looks before it is answered
  uint32_t actions_ = 0;
  uint32_t eops_ = 0;
  uint64_t closing_looks_ = 0;
  uint32_t quiet_looks_ = 0;
  bool next_own_is_call_ = false;
  bool posted_once_ = false;
  uint8_t last_posted_ = 0;
};

// RandomPlay on a fake memory, looking each time the program reads COMMAND.
class RandomBoard {
 public:
  // Places the signature at segment, watches its window and takes over the
  // memory's COMMAND hook. COMMAND starts out as IDLE.
  RandomBoard(FakeMemory& memory, uint16_t segment, const RandomPlaySettings& settings);
  RandomBoard(const RandomBoard&) = delete;
  RandomBoard& operator=(const RandomBoard&) = delete;
  ~RandomBoard();

  const RandomPlay& Play() const { return play_; }

 private:
  FakeMemory& memory_;
  uint16_t segment_;
  RandomPlay play_;
  uint32_t writes_seen_ = 0;
};

// Returns what the program touched outside the window at segment other than
// the signature scan's reads below it (bytes 0-4 of each lower candidate),
// or an empty text when it touched nothing else.
std::string AccessesBesideTheScan(const FakeMemory& memory, uint16_t segment);

}  // namespace qxfax::test
