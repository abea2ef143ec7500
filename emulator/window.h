// The board's side of the 2048-byte window: the same bytes the programs see,
// reached through the emulator's own pointer into the memory image.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::emulator {

class Window {
 public:
  // base points at offset 0 of the window: 2048 bytes that stay valid for
  // the Window's life. gone, when given, turns true once those bytes no
  // longer reach any program (the image under them was cut).
  explicit Window(uint8_t* base, const std::atomic<bool>* gone = nullptr)
      : base_(base), gone_(gone) {}

  // Whether what the board reads here is no longer what a program wrote:
  // the board must act on none of it.
  bool Gone() const { return gone_ != nullptr && gone_->load(std::memory_order_relaxed); }

  uint8_t Read(uint16_t offset) const;
  void Write(uint16_t offset, uint8_t value);
  uint16_t ReadWord(uint16_t offset) const;
  void WriteWord(uint16_t offset, uint16_t value);
  // Copies inside the window only; a stretch that would run past byte 2047
  // is cut there.
  void CopyOut(uint16_t offset, std::span<uint8_t> into) const;
  void CopyIn(uint16_t offset, std::span<const uint8_t> from);

  uint8_t ReadCommand() const;
  // Replaces the code in COMMAND by the answer only while the code still
  // stands: the program may post a new one at any moment (demokit writes
  // ERROR_CLEAR and INIT back to back), and an answer written over it would
  // swallow it. Returns whether the answer was written.
  bool Answer(uint8_t code_taken, uint8_t answer);

 private:
  uint8_t* base_;
  const std::atomic<bool>* gone_;
};

}  // namespace qxfax::emulator
