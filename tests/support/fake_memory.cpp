/*
 * Keeps physical memory as one flat byte array and runs the program's accesses over it. Each call
 * turns segment:offset into a flat address, moves the bytes, then reports to Note, which sorts the
 * access as inside or outside the watched window. Until Watch names a nonzero segment there is no
 * transcript, only the write flag and the read addresses. An address past the array throws from
 * at(), except in Direct, which answers with an empty span.
 */
#include "tests/support/fake_memory.h"

#include <cstdio>

#include "board/mailbox.h"

namespace qxfax::test {

// Real mode reaches at most 0xFFFF0 + 0xFFFF = 0x10FFEF, so 0x110000 bytes hold every
// segment:offset pair.
FakeMemory::FakeMemory() : bytes_(0x110000, 0xFF) {}

void FakeMemory::PlaceSignature(uint16_t segment) {
  for (int i = 0; i < board::SIGNATURE_LENGTH; ++i) {
    At(segment, static_cast<uint16_t>(i)) = board::SIGNATURE_TEXT[i];
  }
}

bool FakeMemory::AnyWrite() const { return writes_; }

void FakeMemory::Note(Access access, uint16_t segment, uint16_t offset, uint32_t length,
                      uint16_t value) {
  // DIRECT counts as a write because the span handed out is writable, and stores made through it
  // never come back here.
  bool is_write = access == Access::WRITE_BYTE || access == Access::WRITE_WORD ||
                  access == Access::COPY_IN || access == Access::DIRECT;
  // Set before the window is looked at, so a write counts wherever it lands. ClearTranscript does
  // not reset it.
  if (is_write) writes_ = true;
  if (watched_ == 0) return;
  uint32_t address = platform::PhysicalAddress(segment, offset);
  uint32_t window = platform::PhysicalAddress(watched_, 0);
  // The whole access must fit: in a window of 2048 bytes, a word at offset 2047 would end at 2049
  // and is counted as outside.
  if (address < window || address + length > window + board::MAILBOX_LENGTH) {
    ++outside_;
    return;
  }
  transcript_.push_back({access, static_cast<uint16_t>(address - window), length, value});
}

uint8_t FakeMemory::ReadByte(uint16_t segment, uint16_t offset) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  // The hook runs before the byte is fetched, so an answer the scripted board stores in COMMAND is
  // what this same read returns. Comparing flat addresses catches COMMAND through any
  // segment:offset pair that reaches it. A hook that reads COMMAND through ReadByte would call
  // itself again; At and BoardSide do not.
  if (watched_ != 0 && address == platform::PhysicalAddress(watched_, board::COMMAND) &&
      on_command_read) {
    on_command_read();
  }
  uint8_t value = bytes_.at(address);
  read_addresses_.push_back(address);
  Note(Access::READ_BYTE, segment, offset, 1, value);
  return value;
}

void FakeMemory::WriteByte(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  bytes_.at(address) = value;
  if (watched_ != 0 && address == platform::PhysicalAddress(watched_, board::COMMAND)) {
    ++command_writes_;
  }
  Note(Access::WRITE_BYTE, segment, offset, 1, value);
}

uint16_t FakeMemory::ReadWord(uint16_t segment, uint16_t offset) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  // Low byte first: 0x34 then 0x12 gives 0x1234. The second byte is the next flat address, with no
  // wrap to the start of the segment.
  auto value = static_cast<uint16_t>(bytes_.at(address) | bytes_.at(address + 1) << 8);
  read_addresses_.push_back(address);
  Note(Access::READ_WORD, segment, offset, 2, value);
  return value;
}

void FakeMemory::WriteWord(uint16_t segment, uint16_t offset, uint16_t value) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  bytes_.at(address) = static_cast<uint8_t>(value);
  bytes_.at(address + 1) = static_cast<uint8_t>(value >> 8);
  Note(Access::WRITE_WORD, segment, offset, 2, value);
}

void FakeMemory::CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  for (std::size_t i = 0; i < from.size(); ++i) bytes_.at(address + i) = from[i];
  Note(Access::COPY_IN, segment, offset, static_cast<uint32_t>(from.size()), 0);
}

void FakeMemory::CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  for (std::size_t i = 0; i < into.size(); ++i) {
    into[i] = bytes_.at(address + i);
    read_addresses_.push_back(address + static_cast<uint32_t>(i));
  }
  Note(Access::COPY_OUT, segment, offset, static_cast<uint32_t>(into.size()), 0);
}

std::span<uint8_t> FakeMemory::Direct(uint16_t segment, uint16_t offset, std::size_t length) {
  uint32_t address = platform::PhysicalAddress(segment, offset);
  if (address + length > bytes_.size()) return {};
  Note(Access::DIRECT, segment, offset, static_cast<uint32_t>(length), 0);
  return {bytes_.data() + address, length};
}

std::string Describe(const Event& event) {
  // Indexed by the value of Access, so the order must match the enum.
  static const char* const kNames[] = {"read byte", "write byte", "read word", "write word",
                                       "copy in",   "copy out",   "direct"};
  char line[96];
  std::snprintf(line, sizeof line, "%s at %u, %u bytes, value 0x%X",
                kNames[static_cast<int>(event.access)], event.offset, event.length, event.value);
  return line;
}

}  // namespace qxfax::test
