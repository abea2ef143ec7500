#include "platform/linux/key_decoder.h"

#include <cstring>

#include "platform/keyboard.h"

namespace qxfax::linux {

namespace {

struct Sequence {
  const char* bytes;
  uint8_t scan;
};

// What xterm-like terminals send for the extended keys, in both cursor-key
// modes, and the PC scan code each one stands for.
constexpr Sequence kSequences[] = {
    {"\x1b[A", platform::SCAN_UP},     {"\x1bOA", platform::SCAN_UP},
    {"\x1b[B", platform::SCAN_DOWN},   {"\x1bOB", platform::SCAN_DOWN},
    {"\x1b[C", platform::SCAN_RIGHT},  {"\x1bOC", platform::SCAN_RIGHT},
    {"\x1b[D", platform::SCAN_LEFT},   {"\x1bOD", platform::SCAN_LEFT},
    {"\x1b[H", platform::SCAN_HOME},   {"\x1bOH", platform::SCAN_HOME},
    {"\x1b[1~", platform::SCAN_HOME},  {"\x1b[7~", platform::SCAN_HOME},
    {"\x1b[F", platform::SCAN_END},    {"\x1bOF", platform::SCAN_END},
    {"\x1b[4~", platform::SCAN_END},   {"\x1b[8~", platform::SCAN_END},
    {"\x1b[5~", platform::SCAN_PGUP},  {"\x1b[6~", platform::SCAN_PGDN},
    {"\x1b[2~", 82},                   {"\x1b[3~", 83},  // Insert, Delete
    {"\x1bOP", 59},   {"\x1bOQ", 60},   {"\x1bOR", 61},   {"\x1bOS", 62},
    {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62},
    {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
    {"\x1b[20~", 67}, {"\x1b[21~", 68},
};

// The PC scan codes of the letter keys, A to Z: Alt with a letter gives no
// character, only this code.
constexpr uint8_t kLetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_BACKSPACE = 0x0E;

// Returns the length of a complete CSI sequence at the front, or 0.
std::size_t CsiLength(std::span<const uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[1] != '[') return 0;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return i + 1;
    if (bytes[i] < 0x20 || bytes[i] > 0x3F) return 0;
  }
  return 0;
}

}  // namespace

uint16_t AltKey(uint8_t letter) {
  if (letter >= 'a' && letter <= 'z') return BiosKey(kLetterScans[letter - 'a'], 0);
  if (letter >= 'A' && letter <= 'Z') return BiosKey(kLetterScans[letter - 'A'], 0);
  return 0;
}

DecodedKey DecodeKey(std::span<const uint8_t> bytes, bool more_may_come) {
  if (bytes.empty()) return {0, 0};
  uint8_t first = bytes[0];
  if (first == platform::KEY_ESC) {
    bool prefix_of_some = false;
    for (const Sequence& s : kSequences) {
      std::size_t length = std::strlen(s.bytes);
      std::size_t common = length < bytes.size() ? length : bytes.size();
      if (std::memcmp(bytes.data(), s.bytes, common) != 0) continue;
      if (bytes.size() >= length) return {length, BiosKey(s.scan, 0)};
      prefix_of_some = true;
    }
    if (std::size_t csi = CsiLength(bytes)) return {csi, 0};  // a key we do not know
    if ((prefix_of_some || bytes.size() == 1) && more_may_come) return {0, 0};
    // ESC O and ESC [ begin sequences; once the rest did not come, they are
    // Alt+O and Esc with a "[" like any other pair.
    if (bytes.size() >= 2) {
      if (uint16_t alt = AltKey(bytes[1])) return {2, alt};
    }
    return {1, platform::BIOS_ESC};
  }
  if (first == '\r' || first == '\n') return {1, BiosKey(SCAN_ENTER, platform::KEY_ENTER)};
  if (first == 0x7F || first == 0x08) return {1, BiosKey(SCAN_BACKSPACE, 0x08)};
  return {1, BiosKey(0, first)};
}

}  // namespace qxfax::linux
