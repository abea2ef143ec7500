// demokit against a board gone wrong at random, over the fakes, run after run
// from fixed seeds: whatever the board does and whatever keys come, each run
// ends, its reset wait stays within its bounds, every exchange ends soon
// after the board gives it an end, and nothing outside the window is
// touched but the signature scan.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/locate.h"
#include "tests/demokit/demo_fixture.h"
#include "tests/support/dice.h"
#include "tests/support/random_board.h"

namespace qxfax::test {
namespace {

constexpr int kRuns = 400;
constexpr uint32_t kFirstSeed = 777000;
// The reset wait: five polls that find INIT and thirty that find another
// code at most, a second each, on a clock that moves a tick a reading.
constexpr uint64_t kResetReadsAtMost = (5 + 30) * 19;

struct RandomDemo {
  explicit RandomDemo(uint32_t seed) : dice(seed) {
    segment = static_cast<uint16_t>(board::BOARD_SEGMENT_FIRST +
                                    board::BOARD_SEGMENT_STEP *
                                        dice.Below(board::BOARD_SEGMENT_COUNT));
    RandomPlaySettings play;
    play.seed = seed;
    play.actions = 3 + dice.Below(40);
    play.long_silence = 10;
    board.emplace(demo.memory, segment, play);

    MemoryFiles& files = demo.files;
    files.files.erase("config.fax");
    if (dice.Below(15) != 0) files.Put("config.fax", dice.Bytes(dice.Below(200)));
    if (dice.Below(5) != 0) files.Put("faxfont.1", dice.Bytes(dice.Below(5000)));
    if (dice.Below(6) != 0) files.Put("testfax.doc", dice.Bytes(dice.Below(6000)));
    if (dice.Below(20) == 0) files.disk_room = dice.Below(4000);
    if (dice.Below(20) == 0) files.refuse_close.insert("recvfax.1");
    if (dice.Below(20) == 0) files.refuse_create.insert("recvfax." + std::to_string(1 + dice.Below(2)));

    // Any number, control bytes and all; now and then none, or a long one.
    if (dice.Below(20) != 0) {
      std::size_t length = dice.Below(8) == 0 ? 40 + dice.Below(40) : dice.Below(16);
      for (std::size_t i = 0; i < length; ++i) telephone += static_cast<char>(1 + dice.Below(255));
    }

    // A key at the prompt, some wandering in the menu, a choice; perhaps
    // an Esc in the middle of a reception.
    FakeKeyboard& keys = demo.keyboard.keys;
    keys.Press(RandomKey());
    for (uint32_t moves = dice.Below(5); moves > 0; --moves) keys.Press(RandomKey());
    keys.Press(dice.Below(6) == 0 ? platform::BIOS_ESC : 0x1C0D);
    if (dice.Below(3) == 0) keys.Press(platform::BIOS_ESC, dice.Below(3000));
  }

  uint16_t RandomKey() {
    const uint16_t kKeys[] = {platform::SCAN_UP << 8, platform::SCAN_DOWN << 8, 'H', 'P', 'x', 0x2D00,
                              platform::SCAN_F1 << 8};
    return kKeys[dice.Below(sizeof kKeys / sizeof kKeys[0])];
  }
  int Run() { return demo.Run(telephone.empty() && dice.Below(2) == 0 ? nullptr : telephone.c_str()); }

  Dice dice;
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
