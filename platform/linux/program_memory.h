// The memory faxcmd and demokit reach the board through, on Linux.
#pragma once

#include <memory>
#include <string>

#include "platform/linux/board_wake.h"
#include "platform/linux/live_windows.h"
#include "platform/linux/memory_image.h"
#include "platform/memory.h"

namespace qxfax::linux {

// When the one line about a missing board goes to standard error.
enum class HintTime {
  AT_ONCE,  // as soon as the search for the board shows it (faxcmd)
  HELD,     // when SayHint is called (demokit, once its screen is given back)
};

// Opened at the first access, which is the search for the board, so a run
// that never searches (its usage text, a CONFIG.FAX it cannot read) says
// nothing about memory images. The memory is the image at MemoryImagePath()
// with only its live windows answering, or /dev/mem; or, when there is
// none, an empty bus and a hint: one line saying where we looked and that
// faxboard may not be running. Over an image, the program's idle (each
// idle count, each wait on the ticks) wakes the boards it wrote to since
// its last idle, so that they need not poll their windows; an image without
// a wake-up page still serves, its boards looking in their own rhythm.
class ProgramMemory final : public platform::PhysicalMemory, private IdleWaker {
 public:
  ProgramMemory(const char* program, HintTime hint_time) : program_(program), hint_time_(hint_time) {}
  ~ProgramMemory() override;
  ProgramMemory(const ProgramMemory&) = delete;
  ProgramMemory& operator=(const ProgramMemory&) = delete;

  // Writes the hint held back, if there is one, on standard error; once.
  void SayHint();

  uint8_t ReadByte(uint16_t segment, uint16_t offset) override {
    return Memory().ReadByte(segment, offset);
  }
  void WriteByte(uint16_t segment, uint16_t offset, uint8_t value) override {
    Memory().WriteByte(segment, offset, value);
  }
  uint16_t ReadWord(uint16_t segment, uint16_t offset) override {
    return Memory().ReadWord(segment, offset);
  }
  void WriteWord(uint16_t segment, uint16_t offset, uint16_t value) override {
    Memory().WriteWord(segment, offset, value);
  }
  void CopyIn(uint16_t segment, uint16_t offset, std::span<const uint8_t> from) override {
    Memory().CopyIn(segment, offset, from);
  }
  void CopyOut(uint16_t segment, uint16_t offset, std::span<uint8_t> into) override {
    Memory().CopyOut(segment, offset, into);
  }
  std::span<uint8_t> Direct(uint16_t segment, uint16_t offset, std::size_t length) override {
    return Memory().Direct(segment, offset, length);
  }

 private:
  // Returns the memory, opening it on the first call.
  platform::PhysicalMemory& Memory() { return answering_ != nullptr ? *answering_ : Open(); }
  platform::PhysicalMemory& Open();
  void Hint(const std::string& line);
  void AtIdle() override;

  const char* program_;
  HintTime hint_time_;
  std::unique_ptr<MappedMemory> mapped_;
  std::unique_ptr<LiveWindows> live_;
  std::unique_ptr<WakeSender> wake_;
  std::unique_ptr<platform::PhysicalMemory> empty_;
  platform::PhysicalMemory* answering_ = nullptr;
  std::string held_hint_;
};

}  // namespace qxfax::linux
