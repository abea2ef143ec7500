// The bytes of the window that changed hands, as the payload of an UPDATE
// or a SNAPSHOT carries them:
//   first     one byte: in an UPDATE from faxboard, the code its answer in
//             COMMAND replaces (the relay writes the answer only while the
//             program's code still stands, as the board itself does); in a
//             SNAPSHOT, the nonce of the HELLO it answers; unused otherwise
//   runs      each: offset (two bytes), length (two bytes), the bytes
// COMMAND, when it changed, is always the last run of its own, so that a
// code or an answer arrives after everything that belongs to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qxfax::relay {

constexpr uint16_t WINDOW_LENGTH = 2048;
constexpr uint16_t COMMAND_OFFSET = 5;
constexpr uint16_t RUN_HEAD = 4;

// Puts a payload together in a fixed buffer.
class RunWriter {
 public:
  RunWriter(std::span<uint8_t> out, uint8_t first) : out_(out) {
    if (!out_.empty()) out_[used_++] = first;
  }
  // Returns whether the run fitted; one that does not is left out whole.
  bool Add(uint16_t offset, std::span<const uint8_t> bytes);
  // Returns whether nothing but the first byte is in it.
  bool Empty() const { return used_ <= 1; }
  std::span<const uint8_t> Written() const { return out_.first(used_); }

 private:
  std::span<uint8_t> out_;
  std::size_t used_ = 0;
};

// Adds the runs where now differs from shadow, over offsets from to to
// (COMMAND left out: it goes last, on its own), and takes them into shadow,
// which then holds what the other side will hold. now(offset) reads the
// live window: on DOS, the board's memory through a far access. Returns
// false when the payload ran out of room; what did not fit stays different
// from shadow for the next call.
template <typename Read>
bool AddChanges(Read now, uint8_t* shadow, uint16_t from, uint16_t to, RunWriter& writer) {
  constexpr uint16_t MAX_RUN = 128;  // a run's copy, kept on the relay's small stack
  uint8_t run[MAX_RUN];
  uint16_t offset = from;
  while (offset < to) {
    if (offset == COMMAND_OFFSET || now(offset) == shadow[offset]) {
      ++offset;
      continue;
    }
    uint16_t start = offset;
    uint16_t length = 0;
    while (offset < to && offset != COMMAND_OFFSET && length < MAX_RUN) {
      uint8_t byte = now(offset);
      if (byte == shadow[offset]) break;
      run[length++] = byte;
      ++offset;
    }
    if (!writer.Add(start, std::span<const uint8_t>(run, length))) return false;
    for (uint16_t i = 0; i < length; ++i) shadow[start + i] = run[i];
  }
  return true;
}

// Reads a payload's runs back: write(offset, byte) for each byte, in
// order. Returns false, having written nothing, when a run would reach
// past the window or the payload ends inside a run.
template <typename Write>
bool ApplyRuns(std::span<const uint8_t> payload, Write write) {
  // Checked whole first: a frame that passed its check but was made wrong
  // changes nothing at all.
  for (int pass = 0; pass < 2; ++pass) {
    std::size_t at = 1;
    while (at < payload.size()) {
      if (payload.size() - at < RUN_HEAD) return false;
      uint16_t offset = static_cast<uint16_t>(payload[at] | payload[at + 1] << 8);
      uint16_t length = static_cast<uint16_t>(payload[at + 2] | payload[at + 3] << 8);
      at += RUN_HEAD;
      if (offset >= WINDOW_LENGTH || length > WINDOW_LENGTH - offset || payload.size() - at < length) {
        return false;
      }
      if (pass == 1) {
        for (uint16_t i = 0; i < length; ++i) write(static_cast<uint16_t>(offset + i), payload[at + i]);
      }
      at += length;
    }
  }
  return true;
}

}  // namespace qxfax::relay
