/*
 * Plays queued steps against a program, driven by its own reads of COMMAND. The hook set in the
 * constructor compares the code standing there with the step due, copies the window, lets the step
 * act and writes its answer. The memory's count of COMMAND writes, kept after each code dealt
 * with, tells a new post from an old one.
 */
#include "tests/support/scripted_board.h"

#include <algorithm>

namespace qxfax::test {

std::vector<uint8_t> Taken::Block() const {
  // The length is whatever the program left in the window, so the cap keeps the range inside
  // DATA_BUFFER.
  std::size_t n = std::min<std::size_t>(block_length, board::DATA_BUFFER_LENGTH);
  return {window.begin() + board::DATA_BUFFER, window.begin() + board::DATA_BUFFER + n};
}

std::vector<uint8_t> Taken::TextArea() const {
  return {window.begin() + board::TEXT_AREA,
          window.begin() + board::TEXT_AREA + board::TEXT_AREA_LENGTH};
}

ScriptedBoard::ScriptedBoard(FakeMemory& memory, uint16_t segment)
    : memory_(memory), segment_(segment), mailbox_(memory, segment) {
  memory_.PlaceSignature(segment);
  memory_.At(segment, board::COMMAND) = 0;
  memory_.Watch(segment);
  memory_.on_command_read = [this] { OnCommandRead(); };
  writes_when_taken_ = memory_.CommandWrites();
}

// The hook holds this, so it must not outlive the board.
ScriptedBoard::~ScriptedBoard() { memory_.on_command_read = nullptr; }

ScriptedBoard& ScriptedBoard::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ScriptedBoard& ScriptedBoard::Deliver(uint8_t posted, uint8_t answer, std::vector<uint8_t> block) {
  return Then({posted, answer, [block](board::Mailbox& m) {
                 m.CopyIn(board::DATA_BUFFER, block);
                 m.WriteWord(board::BLOCK_LENGTH, static_cast<uint16_t>(block.size()));
               }});
}

std::vector<uint8_t> ScriptedBoard::PostedCodes() const {
  std::vector<uint8_t> codes;
  for (const Taken& t : taken_) codes.push_back(t.code);
  return codes;
}

void ScriptedBoard::OnCommandRead() {
  // Only a code the program has posted since the board last acted is new;
  // a code that merely still stands is not taken twice.
  if (memory_.CommandWrites() == writes_when_taken_) return;
  uint8_t& command = memory_.At(segment_, board::COMMAND);
  // The end of the script is tested first, as steps_[next_] would then be out of range. An
  // unexpected code leaves next_ alone: the same step stays due.
  if (next_ == steps_.size() || command != steps_[next_].posted) {
    unexpected_.push_back(command);
    writes_when_taken_ = memory_.CommandWrites();
    return;
  }
  Step& step = steps_[next_];
  // The write count stays as it was, so the next read gets here again: with reads_before 2, two
  // reads return and the third takes the step.
  if (reads_seen_ < step.reads_before) {
    ++reads_seen_;
    return;
  }
  // Copied before act, which may overwrite these bytes.
  Taken taken{command, 0, {}};
  uint32_t base = platform::PhysicalAddress(segment_, 0);
  for (std::size_t i = 0; i < taken.window.size(); ++i) {
    taken.window[i] = memory_.At(base + static_cast<uint32_t>(i));
  }
  taken.block_length = static_cast<uint16_t>(taken.window[board::BLOCK_LENGTH] |
                                             taken.window[board::BLOCK_LENGTH + 1] << 8);
  taken_.push_back(taken);
  // The board's own writes go straight to the bytes, past the transcript,
  // which records only what the program does.
  if (step.act) {
    BoardSide raw(memory_);
    board::Mailbox window(raw, segment_);
    step.act(window);
  }
  if (step.answer) command = *step.answer;
  ++next_;
  reads_seen_ = 0;
  writes_when_taken_ = memory_.CommandWrites();
}

}  // namespace qxfax::test
