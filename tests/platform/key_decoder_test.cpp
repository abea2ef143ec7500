#include "platform/linux/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"

namespace qxfax {
namespace {

struct KeyCase {
  std::string bytes;
  bool more_may_come;
  std::size_t consumed;
  uint16_t key;
};

// The keys stand as the numbers the BIOS gives, Esc's 0x011B among them:
// those numbers are what the programs compare with.
static_assert(platform::BIOS_ESC == 0x011B);

TEST(DecodeKey, TurnsTerminalBytesIntoPcKeys) {
  const KeyCase kCases[] = {
      {"\x1b[A", true, 3, 0x4800},    {"\x1bOB", true, 3, 0x5000},
      {"\x1b[D", true, 3, 0x4B00},    {"\x1b[6~", true, 4, 0x5100},
      {"\x1bOP", true, 3, 0x3B00},    {"\x1b[21~", true, 5, 0x4400},
      {"\x1b", true, 0, 0},           {"\x1b", false, 1, 0x011B},
      {"\x1b[", true, 0, 0},          {"\x1b[", false, 1, 0x011B},
      {"\x1b[99~", true, 5, 0},
      {"\r", true, 1, 0x1C0D},        {"\n", true, 1, 0x1C0D},
      {"a", true, 1, 0x0061},         {"\x1b[Ax", true, 3, 0x4800},
      {"\x1b\x1b", true, 1, 0x011B},
      // Alt and a letter: 0 and the letter's scan code, never Esc.
      {"\x1bx", true, 2, 0x2D00},     {"\x1bX", false, 2, 0x2D00},
      {"\x1b" "a", true, 2, 0x1E00},     {"\x1bz", true, 2, 0x2C00},
      {"\x1bq", true, 2, 0x1000},     {"\x1bmx", true, 2, 0x3200},
      {"\x1bO", false, 2, 0x1800},    // Alt+O, once no SS3 key followed
      {"\x1bO", true, 0, 0},          // may still become a key
      {"\x1b" "1", true, 1, 0x011B},     // not a letter: Esc, then the 1
  };
  for (const auto& c : kCases) {
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    linux::DecodedKey d = linux::DecodeKey(bytes, c.more_may_come);
    EXPECT_EQ(d.consumed, c.consumed) << c.bytes.substr(1);
    EXPECT_EQ(d.key, c.key) << c.bytes.substr(1);
  }
}

}  // namespace
}  // namespace qxfax
