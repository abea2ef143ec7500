// Physical memory for tests: one MiB of bytes, a transcript of every access
// to the board window, and a hook that lets a scripted board act whenever
// the program reads COMMAND.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace qxfax::test {

enum class Access { READ_BYTE, WRITE_BYTE, READ_WORD, WRITE_WORD, COPY_IN, COPY_OUT, DIRECT };

// One access inside the watched window: offsets are relative to it.
struct Event {
  Access access;
  uint16_t offset;
  uint32_t length;  // bytes covered
  uint16_t value;   // byte or word read or written; 0 for copies
};

class FakeMemory final : public platform::PhysicalMemory {
 public:
  FakeMemory();

  // Byte access outside any program call (no transcript, no hook).
  uint8_t& At(uint32_t address) { return bytes_.at(address); }
  uint8_t& At(uint16_t segment, uint16_t offset) {
    return bytes_.at(platform::PhysicalAddress(segment, offset));
  }
  // Writes "VESTO" at segment:0.
  void PlaceSignature(uint16_t segment);
  void Fill(uint8_t value) { bytes_.assign(bytes_.size(), value); }

  // Records accesses to the 2048 bytes at segment, and calls on_command_read
  // before each program read of COMMAND there.
  void Watch(uint16_t segment) { watched_ = segment; }
  std::function<void()> on_command_read;
  // How many times the program has written COMMAND in the watched window.
  uint32_t CommandWrites() const { return command_writes_; }

  const std::vector<Event>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }
  // Returns true when any access wrote into the watched window, or any
  // access at all touched memory outside it.
  bool AnyWrite() const;
  uint32_t AccessesOutsideWindow() const { return outside_; }
  // Addresses of every byte the program read, in order (reads only).
  const std::vector<uint32_t>& ReadAddresses() const { return read_addresses_; }

  uint8_t ReadByte(uint16_t segment, uint16_t offset) override;
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override;
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override;
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override;
  void CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) override;
  void CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) override;
  std::span<uint8_t> Direct(uint16_t segment, uint16_t offset, std::size_t length) override;

 private:
  void Note(Access access, uint16_t segment, uint16_t offset, uint32_t length, uint16_t value);

  std::vector<uint8_t> bytes_;
  uint16_t watched_ = 0;
  std::vector<Event> transcript_;
  std::vector<uint32_t> read_addresses_;
  uint32_t outside_ = 0;
  bool writes_ = false;
  uint32_t command_writes_ = 0;
};

// The board's own side of a fake memory: accesses that go straight to the
// bytes, past the transcript and the COMMAND hook, which record only what
// the program does.
class BoardSide final : public platform::PhysicalMemory {
 public:
  explicit BoardSide(FakeMemory& memory) : m_(memory) {}
  uint8_t ReadByte(uint16_t s, uint16_t o) override { return m_.At(s, o); }
  void WriteByte(uint16_t s, uint16_t o, uint8_t v) override { m_.At(s, o) = v; }
  uint16_t ReadWord(uint16_t s, uint16_t o) override {
    return static_cast<uint16_t>(m_.At(s, o) | m_.At(s, static_cast<uint16_t>(o + 1)) << 8);
  }
  void WriteWord(uint16_t s, uint16_t o, uint16_t v) override {
    m_.At(s, o) = static_cast<uint8_t>(v);
    m_.At(s, static_cast<uint16_t>(o + 1)) = static_cast<uint8_t>(v >> 8);
  }
  void CopyIn(uint16_t s, uint16_t o, std::span<const uint8_t> from) override {
    for (std::size_t i = 0; i < from.size(); ++i) m_.At(s, static_cast<uint16_t>(o + i)) = from[i];
  }
  void CopyOut(uint16_t s, uint16_t o, std::span<uint8_t> into) override {
    for (std::size_t i = 0; i < into.size(); ++i) into[i] = m_.At(s, static_cast<uint16_t>(o + i));
  }
  std::span<uint8_t> Direct(uint16_t s, uint16_t o, std::size_t n) override {
    return {&m_.At(s, o), n};
  }

 private:
  FakeMemory& m_;
};

// Returns a readable line for a transcript event, for failure messages.
std::string Describe(const Event& event);

}  // namespace qxfax::test
