/*
 * Gives bounds-checked access to the window's shared bytes. Single bytes and words at even offsets
 * use acquire loads and release stores, while block copies are a plain memcpy beside a fence.
 * Bytes put in with CopyIn are therefore visible to a reader that acquires a byte stored
 * afterwards, such as an answer in COMMAND. Reads out of range give all ones, and writes out of
 * range are dropped.
 */
#include "emulator/window.h"

#include <atomic>
#include <cstring>

#include "board/mailbox.h"

namespace qxfax::emulator {

namespace {

// With 2048 bytes, offset 2040 and length 20 give 8. The offset is tested first because the
// subtraction would wrap for a larger one.
std::size_t Fit(uint16_t offset, std::size_t length) {
  if (offset >= board::MAILBOX_LENGTH) return 0;
  std::size_t room = board::MAILBOX_LENGTH - offset;
  return length < room ? length : room;
}

}  // namespace

uint8_t Window::Read(uint16_t offset) const {
  if (offset >= board::MAILBOX_LENGTH) return 0xFF;
  return std::atomic_ref<uint8_t>(base_[offset]).load(std::memory_order_acquire);
}

void Window::Write(uint16_t offset, uint8_t value) {
  if (offset >= board::MAILBOX_LENGTH) return;
  std::atomic_ref<uint8_t>(base_[offset]).store(value, std::memory_order_release);
}

uint16_t Window::ReadWord(uint16_t offset) const {
  if (offset > board::MAILBOX_LENGTH - 2) return 0xFFFF;
  // An odd offset is misaligned for a 16-bit atomic, so the word is read as two bytes, low first,
  // and can change between the loads.
  if (offset % 2 != 0) return static_cast<uint16_t>(Read(offset) | Read(offset + 1) << 8);
  auto* word = reinterpret_cast<uint16_t*>(base_ + offset);
  return std::atomic_ref<uint16_t>(*word).load(std::memory_order_acquire);
}

void Window::WriteWord(uint16_t offset, uint16_t value) {
  if (offset > board::MAILBOX_LENGTH - 2) return;
  if (offset % 2 != 0) {
    Write(offset, static_cast<uint8_t>(value));
    Write(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
    return;
  }
  auto* word = reinterpret_cast<uint16_t*>(base_ + offset);
  std::atomic_ref<uint16_t>(*word).store(value, std::memory_order_release);
}

// Bytes of into beyond the cut keep their old values.
void Window::CopyOut(uint16_t offset, std::span<uint8_t> into) const {
  std::size_t n = Fit(offset, into.size());
  if (n == 0) return;
  std::atomic_thread_fence(std::memory_order_acquire);
  std::memcpy(into.data(), base_ + offset, n);
}

void Window::CopyIn(uint16_t offset, std::span<const uint8_t> from) {
  std::size_t n = Fit(offset, from.size());
  if (n == 0) return;
  std::memcpy(base_ + offset, from.data(), n);
  std::atomic_thread_fence(std::memory_order_release);
}

uint8_t Window::ReadCommand() const { return Read(board::COMMAND); }

bool Window::Answer(uint8_t code_taken, uint8_t answer) {
  uint8_t expected = code_taken;
  // The strong form fails only when the byte differs, so false means another value stands there.
  return std::atomic_ref<uint8_t>(base_[board::COMMAND])
      .compare_exchange_strong(expected, answer, std::memory_order_acq_rel,
                               std::memory_order_acquire);
}

}  // namespace qxfax::emulator
