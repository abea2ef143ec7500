// demokit against a board gone wrong at random, over the fakes, run after run
// from fixed seeds: whatever the board does and whatever keys come, each run
// ends, its reset wait stays within its bounds, every exchange ends soon
// after the board gives it an end, and nothing outside the window is
// touched but the signature scan.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/demokit/demo_fixture.h"
#include "tests/support/random_board.h"

namespace qxfax::test {
namespace {

constexpr int kRuns = 400;
constexpr uint32_t kFirstSeed = 777000;
// The reset wait: five polls that find INIT and thirty that find another
// code at most, a second each, on a clock that moves a tick a reading.
constexpr uint64_t kResetReadsAtMost = (5 + 30) * 19;

struct RandomDemo {
  explicit RandomDemo(uint32_t seed) : random(seed) {
    segment = static_cast<uint16_t>(0x8000 + 0x80 * Below(224));
    RandomPlaySettings play;
    play.seed = seed;
    play.actions = 3 + Below(40);
    play.long_silence = 10;
    board.emplace(demo.memory, segment, play);

    MemoryFiles& files = demo.files;
    files.files.erase("config.fax");
    if (Below(15) != 0) files.Put("config.fax", Bytes(Below(200)));
    if (Below(5) != 0) files.Put("faxfont.1", Bytes(Below(5000)));
    if (Below(6) != 0) files.Put("testfax.doc", Bytes(Below(6000)));
    if (Below(20) == 0) files.disk_room = Below(4000);
    if (Below(20) == 0) files.refuse_close.insert("recvfax.1");
    if (Below(20) == 0) files.refuse_create.insert("recvfax." + std::to_string(1 + Below(2)));

    // Any number, control bytes and all; now and then none, or a long one.
    if (Below(20) != 0) {
      std::size_t length = Below(8) == 0 ? 40 + Below(40) : Below(16);
      for (std::size_t i = 0; i < length; ++i) telephone += static_cast<char>(1 + Below(255));
    }

    // A key at the prompt, some wandering in the menu, a choice; perhaps
    // an Esc in the middle of a reception.
    FakeKeyboard& keys = demo.keyboard.keys;
    keys.Press(RandomKey());
    for (uint32_t moves = Below(5); moves > 0; --moves) keys.Press(RandomKey());
    keys.Press(Below(6) == 0 ? platform::BIOS_ESC : 0x1C0D);
    if (Below(3) == 0) keys.Press(platform::BIOS_ESC, Below(3000));
  }

  uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); }
  std::vector<uint8_t> Bytes(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(Below(256));
    return bytes;
  }
  uint16_t RandomKey() {
    const uint16_t kKeys[] = {platform::SCAN_UP << 8, platform::SCAN_DOWN << 8, 'H', 'P', 'x', 0x2D00,
                              platform::SCAN_F1 << 8};
    return kKeys[Below(sizeof kKeys / sizeof kKeys[0])];
  }
  int Run() { return demo.Run(telephone.empty() && Below(2) == 0 ? nullptr : telephone.c_str()); }

  std::mt19937 random;
  uint16_t segment = 0;
  Demo demo;
  std::optional<RandomBoard> board;
  std::string telephone;
};

TEST(DemokitRandomBoard, EveryRunEndsInBoundsAndStaysInTheWindow) {
  uint64_t actions = 0;
  for (int n = 0; n < kRuns; ++n) {
    uint32_t seed = kFirstSeed + static_cast<uint32_t>(n);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomDemo run(seed);
    ASSERT_EQ(run.Run(), 0);
    actions += run.board->Play().Actions();
    const std::vector<uint64_t>& asked = run.demo.keyboard.tick_reads_at_char;
    if (!asked.empty()) {
      EXPECT_LE(asked.front(), kResetReadsAtMost);
    }
    EXPECT_LE(run.board->Play().LooksWhileClosing(), 64u);
    EXPECT_EQ(run.demo.files.OpenCount(), 0u);
    EXPECT_EQ(AccessesBesideTheScan(run.demo.memory, run.segment), "");
  }
  EXPECT_GT(actions, 2000u);
}

}  // namespace
}  // namespace qxfax::test
