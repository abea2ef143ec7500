// faxcmd against a board gone wrong at random, over the fakes, run after run
// from fixed seeds: whatever the board does, each run ends within its
// bounds, prints its trace lines and exactly one final message, opens a
// further file only for an EOP, and touches nothing outside the window but
// the signature scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/codes.h"
#include "board/locate.h"
#include "faxcmd/faxcmd.h"
#include "faxcmd/send_command.h"
#include "tests/support/fake_memory.h"
#include "tests/support/faxcmd_output.h"
#include "tests/support/fakes.h"
#include "tests/support/memory_files.h"
#include "tests/support/dice.h"
#include "tests/support/random_board.h"

namespace qxfax::test {
namespace {

constexpr int kRuns = 1000;
constexpr uint32_t kFirstSeed = 20240601;

struct RandomRun {
  explicit RandomRun(uint32_t seed) : dice(seed) {
    segment = static_cast<uint16_t>(board::BOARD_SEGMENT_FIRST +
                                    board::BOARD_SEGMENT_STEP *
                                        dice.Below(board::BOARD_SEGMENT_COUNT));
    RandomPlaySettings play;
    play.seed = seed;
    play.actions = 3 + dice.Below(30);
    // A rare silence lasts past the poll limit: SendCommand's timeout.
    play.long_silence = faxcmd::POLL_LIMIT + 10;
    board.emplace(memory, segment, play);

    if (dice.Below(20) != 0) files.Put("\\fax\\config.fax", dice.Bytes(dice.Below(200)));
    if (dice.Below(20) != 0) files.Put("letter.txt", dice.Bytes(dice.Below(6000)));
    if (dice.Below(20) == 0) files.fail_writes = true;
    if (dice.Below(20) == 0) files.disk_room = dice.Below(5000);
    if (dice.Below(20) == 0) files.refuse_close.insert("\\fax\\receive." + std::to_string(1 + dice.Below(3)));
    if (dice.Below(20) == 0) files.refuse_create.insert("\\fax\\receive." + std::to_string(1 + dice.Below(3)));
    for (uint32_t keys = dice.Below(4); keys > 0; --keys) {
      uint16_t key = dice.Below(3) == 0 ? platform::BIOS_ESC : static_cast<uint16_t>(dice.Below(65536));
      keyboard.Press(key, dice.Below(400));
    }
    // Mostly receptions and sends, which go furthest; now and then a tail
    // that names nothing, or a file that is not there.
    const char* tails[] = {" r\r", " R\r", " r\r", " 5551234 letter.txt\r", " 5551234 letter.txt\r",
                           " 5551234 missing.txt\r", "\r"};
    tail = tails[dice.Below(sizeof tails / sizeof tails[0])];
  }

  int Run() {
    faxcmd::Services services{memory, files, console, keyboard, idle};
    return faxcmd::RunFaxcmd(services, {tail.data(), tail.size()});
  }

  Dice dice;
  uint16_t segment = 0;
  FakeMemory memory;
  std::optional<RandomBoard> board;
  MemoryFiles files;
  FakeConsole console;
  FakeKeyboard keyboard;
  FakeIdle idle;
  std::string tail;
};

TEST(FaxcmdRandomBoard, EveryRunEndsInBoundsWithOneFinalMessage) {
  uint64_t actions = 0;
  for (int n = 0; n < kRuns; ++n) {
    uint32_t seed = kFirstSeed + static_cast<uint32_t>(n);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomRun run(seed);
    ASSERT_EQ(run.Run(), faxcmd::FAXCMD_EXIT_STATUS);
    actions += run.board->Play().Actions();

    std::string rest = run.console.output;
    int traced = TakeTraceLines(rest);
    ASSERT_GE(traced, 0) << run.console.output;
    EXPECT_TRUE(IsFinalMessage(rest)) << "after the trace: \"" << rest << "\"";
    // No wait outlasts its poll limit, and the run ends soon after the board
    // gives every exchange an end.
    EXPECT_LE(run.idle.counts, static_cast<uint64_t>(traced) * faxcmd::POLL_LIMIT);
    EXPECT_LE(run.board->Play().LooksWhileClosing(), 64u);
    // One file for the call, one more for each EOP, never one for anything else.
    std::size_t receptions = 0;
    for (const std::string& name : run.files.created) receptions += name.rfind("\\fax\\receive.", 0) == 0;
    EXPECT_LE(receptions, run.board->Play().EopsWritten() + 1u);
    EXPECT_EQ(run.files.OpenCount(), 0u);
    EXPECT_EQ(AccessesBesideTheScan(run.memory, run.segment), "");
  }
  // The board went on long enough to matter: a few thousand of its moves.
  EXPECT_GT(actions, 2000u);
}

}  // namespace
}  // namespace qxfax::test
