// A board played from a script, in the manner of a conformance test's far
// end: each step says which code the program must have posted, what the
// board leaves in the window and what it answers. The board acts when the
// program reads COMMAND, so a test needs no threads and no sleeps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "board/mailbox.h"
#include "tests/support/fake_memory.h"

namespace qxfax::test {

// Where the program tests place their board, unless a test says otherwise.
constexpr uint16_t BOARD_SEGMENT = 0xD000;

struct Step {
  uint8_t posted;                 // the code the program must have posted
  std::optional<uint8_t> answer;  // what the board writes over it; none: no answer
  std::function<void(board::Mailbox&)> act = {};  // what it leaves before answering
  int reads_before = 0;           // reads of COMMAND that still see the posted code
};

// What the window held when the board took a posted code.
struct Taken {
  uint8_t code;
  uint16_t block_length;
  std::array<uint8_t, board::MAILBOX_LENGTH> window;

  std::vector<uint8_t> Block()
      const;  // the first block_length bytes of DATA_BUFFER (at most DATA_BUFFER_LENGTH)
  std::vector<uint8_t> TextArea() const;   // bytes 11-71
  uint8_t Byte(uint16_t offset) const { return window[offset]; }
};

class ScriptedBoard {
 public:
  // Places the signature at segment, watches its window and takes over the
  // memory's COMMAND hook. COMMAND starts out as 0.
  ScriptedBoard(FakeMemory& memory, uint16_t segment);
  ScriptedBoard(const ScriptedBoard&) = delete;
  ScriptedBoard& operator=(const ScriptedBoard&) = delete;
  ~ScriptedBoard();

  ScriptedBoard& Then(Step step);
  // Shorthands for the common steps.
  ScriptedBoard& Answer(uint8_t posted, uint8_t answer) { return Then({posted, answer}); }
  ScriptedBoard& Silent(uint8_t posted) { return Then({posted, std::nullopt}); }
  // The board hands over a block (receiving side) with its answer.
  ScriptedBoard& Deliver(uint8_t posted, uint8_t answer, std::vector<uint8_t> block);

  uint16_t Segment() const { return segment_; }
  board::Mailbox& Window() { return mailbox_; }
  const std::vector<Taken>& TakenCodes() const { return taken_; }
  std::vector<uint8_t> PostedCodes() const;
  bool Finished() const { return next_ == steps_.size(); }
  // Codes the program posted that the script did not expect at that point.
  const std::vector<uint8_t>& Unexpected() const { return unexpected_; }

 private:
  void OnCommandRead();

  FakeMemory& memory_;
  uint16_t segment_;
  board::Mailbox mailbox_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int reads_seen_ = 0;
  uint32_t writes_when_taken_ = 0;
  std::vector<Taken> taken_;
  std::vector<uint8_t> unexpected_;
};

}  // namespace qxfax::test
