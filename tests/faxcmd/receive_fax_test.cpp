// Receiving: the wait for a call and its Esc, stretches into numbered
// files, the blocks that come with every answer, and the ways a reception
// fails.
#include "faxcmd/receive_fax.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/results.h"
#include "tests/faxcmd/rig.h"

namespace qxfax::test {
namespace {

using namespace qxfax::board;

constexpr const char* kReceive = " r\r";
const std::string kRemoteId = "REMOTE STATION 00001";
const std::string kLocalId = "01234567890123456789";  // the built-in image's

std::string FileName(int n) { return "\\fax\\receive." + std::to_string(n); }

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The board's first answer: the caller's identifier in TEXT_AREA and a block.
Step FirstBlock(uint8_t answer, std::vector<uint8_t> block) {
  return {PC_ACK, answer, [block](Mailbox& m) {
            m.CopyIn(TEXT_AREA, {reinterpret_cast<const uint8_t*>(kRemoteId.data()), kRemoteId.size()});
            m.CopyIn(DATA_BUFFER, block);
            m.WriteWord(BLOCK_LENGTH, static_cast<uint16_t>(block.size()));
          }};
}

// After the reset the board reports a call at the given read of COMMAND.
ScriptedBoard& CallComesIn(Rig& rig, int reads_before = 0) {
  return rig.GoodReset().Then({IDLE, RECV_INIT, {}, reads_before});
}

TEST(ReceiveWaitTest, EscCancelsTheWaitAndOtherKeysAreTakenAndIgnored) {
  Rig rig;
  rig.keyboard.PressChar('a');
  rig.keyboard.PressExtended(platform::SCAN_F1, 3);
  rig.keyboard.Press(platform::BIOS_ESC, 7);
  CallComesIn(rig, 1'000'000);
  EXPECT_EQ(rig.Run(kReceive), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(rig.console.output, ResetTrace() + "Receive Cancelled\r\n");
  EXPECT_EQ(rig.keyboard.Left(), 0u);
  EXPECT_EQ(rig.files.Names(), std::vector<std::string>{CONFIG_NAME});  // no file created
  EXPECT_EQ(rig.memory.CommandWrites(), 2u);                            // INIT and IDLE only
  EXPECT_EQ(rig.memory.At(BOARD_SEGMENT, RECEIVE_SETTING), 1);
}

TEST(ReceiveWaitTest, KeysOtherThanEscDoNotStopTheWait) {
  Rig rig;
  rig.keyboard.PressChar('q');
  rig.keyboard.PressChar(' ', 2);
  rig.keyboard.PressExtended(platform::SCAN_DOWN, 4);
  CallComesIn(rig, 10).Then(FirstBlock(EOT, {1, 2, 3})).Answer(PC_ACK, BOARD_ACK);
  rig.Run(kReceive);
  EXPECT_EQ(rig.keyboard.Reads(), 3u);
  EXPECT_EQ(rig.console.output, ResetTrace() + Trace("pc ack", "eot") + Trace("pc ack", "board ack") +
                                    Trace("idle", "idle") + "Receive Ok\r\n");
  EXPECT_EQ(rig.files.Get(FileName(1)), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ReceiveTest, EachStretchGoesIntoAFileOfItsOwn) {
  Rig rig;
  const auto a = Pattern(DATA_BUFFER_LENGTH, 1), b = Pattern(300, 2), c = Pattern(DATA_BUFFER_LENGTH, 3), d = Pattern(5, 4),
             e = Pattern(777, 5);
  CallComesIn(rig)
      .Then(FirstBlock(LOAD_DATA, a))
      .Deliver(PC_ACK, EOP, b)
      .Deliver(PC_ACK, LOAD_DATA, c)
      .Deliver(PC_ACK, EOP, d)
      .Deliver(PC_ACK, EOT, e)
      .Answer(PC_ACK, BOARD_ACK);
  EXPECT_EQ(rig.Run(kReceive), faxcmd::FAXCMD_EXIT_STATUS);

  EXPECT_EQ(rig.console.output,
            ResetTrace() + Trace("pc ack", "load data") + Trace("pc ack", "eop") +
                Trace("pc ack", "load data") + Trace("pc ack", "eop") + Trace("pc ack", "eot") +
                Trace("pc ack", "board ack") + Trace("idle", "idle") + "Receive Ok\r\n");
  std::vector<uint8_t> first = a;
  first.insert(first.end(), b.begin(), b.end());
  std::vector<uint8_t> second = c;
  second.insert(second.end(), d.begin(), d.end());
  EXPECT_EQ(rig.files.Get(FileName(1)), first);
  EXPECT_EQ(rig.files.Get(FileName(2)), second);
  EXPECT_EQ(rig.files.Get(FileName(3)), e);
  EXPECT_FALSE(rig.files.Has(FileName(4)));
  EXPECT_EQ(rig.files.OpenCount(), 0u);
  // The local identifier was in place when the board took the first PC_ACK.
  EXPECT_EQ(Text(rig.board.TakenCodes()[2].TextArea()).substr(0, 20), kLocalId);
  EXPECT_TRUE(rig.board.Finished());
  EXPECT_TRUE(rig.board.Unexpected().empty());
}

TEST(ReceiveTest, AnEmptyStretchMakesAnEmptyFile) {
  Rig rig;
  CallComesIn(rig).Then(FirstBlock(EOP, {})).Deliver(PC_ACK, LOAD_DATA, {}).Deliver(PC_ACK, EOT, {9}).Answer(PC_ACK, BOARD_ACK);
  rig.Run(kReceive);
  EXPECT_TRUE(rig.files.Get(FileName(1)).empty());
  EXPECT_EQ(rig.files.Get(FileName(2)), std::vector<uint8_t>{9});
  // An empty block is never written, not even as a write of nothing.
  EXPECT_EQ(rig.files.write_sizes, std::vector<std::size_t>{1});
  EXPECT_EQ(rig.console.output.substr(rig.console.output.size() - 12), "Receive Ok\r\n");
}

TEST(ReceiveTest, TheBlockThatComesWithEotIsStoredBeforeTheClosingExchange) {
  Rig rig;
  std::vector<uint8_t> stored_at_closing_ack;
  bool idle_seen_after = false;
  CallComesIn(rig)
      .Then(FirstBlock(EOT, Pattern(1000)))
      .Then({PC_ACK, BOARD_ACK, [&](Mailbox&) { stored_at_closing_ack = rig.files.Get(FileName(1)); }});
  rig.Run(kReceive);
  EXPECT_EQ(stored_at_closing_ack, Pattern(1000));
  // The last code posted is IDLE, after the closing PC_ACK.
  const auto& t = rig.memory.Transcript();
  for (auto it = t.rbegin(); it != t.rend(); ++it) {
    if (it->access == Access::WRITE_BYTE && it->offset == COMMAND) {
      idle_seen_after = it->value == IDLE;
      break;
    }
  }
  EXPECT_TRUE(idle_seen_after);
}

// Once EOT has come the reception is complete: whatever the board makes of
// the closing PC_ACK, the run ends well and still leaves the board idle.
TEST(ReceiveTest, TheAnswerToTheClosingAckIsNotLookedAt) {
  struct Case {
    std::optional<uint8_t> answer;
    const char* shown;
  };
  const Case kCases[] = {
      {BOARD_ACK, "board ack"}, {ERROR, "error"}, {LOAD_DATA, "load data"}, {std::nullopt, "init"}};
  for (const Case& c : kCases) {
    Rig rig;
    rig.memory.At(BOARD_SEGMENT, RESULT) = 0x42;
    CallComesIn(rig).Then(FirstBlock(EOT, {7, 8})).Then({PC_ACK, c.answer});
    rig.Run(kReceive);
    EXPECT_EQ(rig.console.output, ResetTrace() + Trace("pc ack", "eot") + Trace("pc ack", c.shown) +
                                      Trace("idle", "idle") + "Receive Ok\r\n");
    EXPECT_TRUE(rig.board.Finished()) << c.shown;
    EXPECT_EQ(rig.memory.At(BOARD_SEGMENT, COMMAND), IDLE) << c.shown;
    EXPECT_EQ(rig.files.Get(FileName(1)), (std::vector<uint8_t>{7, 8})) << c.shown;
    EXPECT_EQ(rig.files.OpenCount(), 0u) << c.shown;
  }
}

TEST(ReceiveTest, AnOldFileIsReplacedFromItsFirstByte) {
  Rig rig;
  rig.files.Put(FileName(1), std::vector<uint8_t>(5000, 0xEE));
  CallComesIn(rig).Then(FirstBlock(EOT, {4, 5, 6})).Answer(PC_ACK, BOARD_ACK);
  rig.Run(kReceive);
  EXPECT_EQ(rig.files.Get(FileName(1)), (std::vector<uint8_t>{4, 5, 6}));
}

TEST(ReceiveTest, MoreThanNineStretchesGoOnWithTwoDigitNumbers) {
  Rig rig;
  ScriptedBoard& board = CallComesIn(rig).Then(FirstBlock(EOP, Pattern(10, 1)));
  for (int n = 2; n <= 10; ++n) board.Deliver(PC_ACK, EOP, Pattern(10, static_cast<uint8_t>(n)));
  board.Deliver(PC_ACK, EOT, Pattern(10, 11)).Answer(PC_ACK, BOARD_ACK);
  rig.Run(kReceive);
  for (int n = 1; n <= 11; ++n) {
    ASSERT_TRUE(rig.files.Has(FileName(n))) << n;
    EXPECT_EQ(rig.files.Get(FileName(n)), Pattern(10, static_cast<uint8_t>(n))) << n;
  }
  EXPECT_EQ(rig.console.output.substr(rig.console.output.size() - 12), "Receive Ok\r\n");
}

TEST(ReceiveTest, ABlockLengthBeyondTheBufferTakesOnlyTheBuffer) {
  Rig rig;
  std::vector<uint8_t> full = Pattern(DATA_BUFFER_LENGTH, 7);
  CallComesIn(rig)
      .Then({PC_ACK, EOT, [&](Mailbox& m) {
               m.CopyIn(DATA_BUFFER, full);
               m.WriteWord(BLOCK_LENGTH, 40000);
             }})
      .Answer(PC_ACK, BOARD_ACK);
  rig.Run(kReceive);
  EXPECT_EQ(rig.files.Get(FileName(1)), full);
  uint32_t window = platform::PhysicalAddress(BOARD_SEGMENT, 0);
  for (uint32_t address : rig.memory.ReadAddresses()) ASSERT_LT(address, window + MAILBOX_LENGTH);
  for (const Event& e : rig.memory.Transcript()) EXPECT_LE(e.offset + e.length, MAILBOX_LENGTH) << Describe(e);
}

// Failures: what is printed, what is kept, and that nothing more is posted.
struct FailureCase {
  const char* name;
  void (*arrange)(Rig&);
  std::vector<Step> after_first;  // steps after the first answer
  std::string trace;              // lines after the reset
  std::string message;
  std::size_t kept;               // bytes left in receive.1
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

void WriteFails(Rig& rig) { rig.files.fail_writes = true; }
void DiskFull(Rig& rig) { rig.files.disk_room = 1500; }
void ResultNoData(Rig& rig) { rig.memory.At(BOARD_SEGMENT, RESULT) = 0x88; }
void ResultUnknown(Rig& rig) { rig.memory.At(BOARD_SEGMENT, RESULT) = 0x42; }
void ResultZero(Rig& rig) { rig.memory.At(BOARD_SEGMENT, RESULT) = 0x00; }
void CloseFails(Rig& rig) { rig.files.refuse_close.insert(FileName(1)); }

class ReceiveFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReceiveFailureTest, EndsWithItsMessageAndPostsNothingMore) {
  const FailureCase& c = GetParam();
  Rig rig;
  c.arrange(rig);
  ScriptedBoard& board = CallComesIn(rig).Then(FirstBlock(LOAD_DATA, Pattern(DATA_BUFFER_LENGTH)));
  for (const Step& s : c.after_first) board.Then(s);
  EXPECT_EQ(rig.Run(kReceive), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(rig.console.output, ResetTrace() + c.trace + c.message);
  EXPECT_TRUE(rig.board.Finished());
  EXPECT_TRUE(rig.board.Unexpected().empty());
  EXPECT_EQ(rig.files.Get(FileName(1)).size(), c.kept);
  EXPECT_EQ(rig.files.OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReceiveFailureTest,
    ::testing::Values(
        FailureCase{"write_fails", WriteFails, {}, Trace("pc ack", "load data"), "File Write Error\r\n", 0},
        // A disk that takes only part of a block is as good as a failed write.
        FailureCase{"disk_full", DiskFull, {}, Trace("pc ack", "load data"), "File Write Error\r\n", 1500},
        // A disk that tells only at the close: after the last stretch, the
        // closing exchange is made all the same; after an EOP, no further
        // file is begun. The block that came with either (a full buffer,
        // still in place) was written before the close.
        FailureCase{"close_fails_at_eot", CloseFails, {{PC_ACK, EOT}, {PC_ACK, BOARD_ACK}},
                    Trace("pc ack", "load data") + Trace("pc ack", "eot") + Trace("pc ack", "board ack") +
                        Trace("idle", "idle"),
                    "File Write Error\r\n", 2 * DATA_BUFFER_LENGTH},
        FailureCase{"close_fails_at_eop", CloseFails, {{PC_ACK, EOP}},
                    Trace("pc ack", "load data") + Trace("pc ack", "eop"), "File Write Error\r\n", 2 * DATA_BUFFER_LENGTH},
        FailureCase{"board_error", ResultNoData, {{PC_ACK, ERROR}},
                    Trace("pc ack", "load data") + Trace("pc ack", "error"), "No Data Recieved\r\n", DATA_BUFFER_LENGTH},
        // A RESULT that names a good end, or nothing, is no message for a
        // reception that failed.
        FailureCase{"board_error_result_zero", ResultZero, {{PC_ACK, ERROR}},
                    Trace("pc ack", "load data") + Trace("pc ack", "error"), "Receive Failed\r\n", DATA_BUFFER_LENGTH},
        FailureCase{"board_silent", ResultUnknown, {{PC_ACK, std::nullopt}},
                    Trace("pc ack", "load data") + Trace("pc ack", "init"), "Receive Failed\r\n", DATA_BUFFER_LENGTH},
        FailureCase{"board_answers_board_ack", ResultUnknown, {{PC_ACK, BOARD_ACK}},
                    Trace("pc ack", "load data") + Trace("pc ack", "board ack"),
                    "Receive Failed\r\n", DATA_BUFFER_LENGTH}),
    [](const auto& info) { return std::string(info.param.name); });

// A board that takes the call and then answers the PC_ACK with ERROR ends
// the reception at once, whatever it left in RESULT: a RESULT that reads
// like EOP opens no further file, and one that reads like a good end (or
// Esc) is no success. The file made for the call stays.
TEST(ReceiveBrokenOffTest, ABrokenOffReceptionEndsOnceWithAFailure) {
  struct Case {
    uint8_t result;
    const char* message;
  };
  const Case kCases[] = {
      {EOP, "Receive Failed\r\n"},
      {EOT, "Receive Failed\r\n"},
      {platform::KEY_ESC, "Receive Failed\r\n"},
      {RESULT_TRANSMIT_OK, "Receive Failed\r\n"},
      {RESULT_RECEIVE_OK, "Receive Failed\r\n"},
      {0x04, "Receive Failed\r\n"},  // No Memory: a label, but no message
      {SEND_CANT_OPEN, "Receive Failed\r\n"},
      {SEND_READ_ERROR, "Receive Failed\r\n"},
      {RESULT_NO_DIAL_TONE, "No Dial Tone\r\n"},
      {RESULT_CLIPPED, "Clipped\r\n"},
      {RESULT_NO_DATA, "No Data Recieved\r\n"},
      {RESULT_PAGE_ERROR, "Page Error\r\n"},
  };
  for (const Case& c : kCases) {
    for (bool after_a_block : {false, true}) {
      SCOPED_TRACE(testing::Message() << "RESULT 0x" << std::hex << int(c.result)
                                      << (after_a_block ? " after a block" : " at once"));
      Rig rig;
      rig.memory.At(BOARD_SEGMENT, RESULT) = c.result;
      // Should the run go on into further files, the third cannot be made,
      // so a wrong run ends too.
      rig.files.refuse_create.insert(FileName(3));
      ScriptedBoard& board = CallComesIn(rig);
      if (after_a_block) board.Then(FirstBlock(LOAD_DATA, Pattern(100)));
      board.Answer(PC_ACK, ERROR).Answer(PC_ACK, ERROR).Answer(PC_ACK, ERROR);
      EXPECT_EQ(rig.Run(kReceive), faxcmd::FAXCMD_EXIT_STATUS);
      std::string trace = after_a_block ? Trace("pc ack", "load data") : "";
      EXPECT_EQ(rig.console.output, ResetTrace() + trace + Trace("pc ack", "error") + c.message);
      EXPECT_EQ(rig.files.Get(FileName(1)), after_a_block ? Pattern(100) : std::vector<uint8_t>{});
      EXPECT_FALSE(rig.files.Has(FileName(2)));
      EXPECT_EQ(rig.files.OpenCount(), 0u);
    }
  }
}

// Files over the in-memory disk that let a test act the moment a block is
// written.
class HookedFiles final : public platform::Files {
 public:
  explicit HookedFiles(MemoryFiles& disk) : disk_(disk) {}
  std::function<void()> on_write;

  int Open(const char* name) override { return disk_.Open(name); }
  int Create(const char* name) override { return disk_.Create(name); }
  int32_t Read(int handle, std::span<uint8_t> into) override { return disk_.Read(handle, into); }
  int32_t Write(int handle, std::span<const uint8_t> from) override {
    if (on_write) on_write();
    return disk_.Write(handle, from);
  }
  int32_t Seek(int handle, int32_t offset) override { return disk_.Seek(handle, offset); }
  int Close(int handle) override { return disk_.Close(handle); }

 private:
  MemoryFiles& disk_;
};

// Only the EOP that answered the PC_ACK, and still stands once the block is
// stored, starts another file.
TEST(ReceiveBrokenOffTest, AnAnswerThatChangesWhileTheBlockIsStoredEndsTheReception) {
  Rig rig;
  HookedFiles files(rig.files);
  rig.memory.At(BOARD_SEGMENT, RESULT) = EOP;
  files.on_write = [&] { rig.memory.At(BOARD_SEGMENT, COMMAND) = ERROR; };
  CallComesIn(rig).Then(FirstBlock(EOP, Pattern(30))).Answer(PC_ACK, EOP);
  rig.RunWith(files, kReceive);
  EXPECT_EQ(rig.console.output, ResetTrace() + Trace("pc ack", "eop") + "Receive Failed\r\n");
  EXPECT_EQ(rig.files.Get(FileName(1)), Pattern(30));
  EXPECT_FALSE(rig.files.Has(FileName(2)));
}

TEST(ReceiveTest, AFileThatCannotBeCreatedLeavesTheBoardUnacknowledged) {
  for (int refused : {1, 2}) {
    Rig rig;
    rig.files.refuse_create.insert(FileName(refused));
    CallComesIn(rig).Then(FirstBlock(EOP, Pattern(20)));
    rig.Run(kReceive);
    std::string trace = refused == 1 ? "" : Trace("pc ack", "eop");
    EXPECT_EQ(rig.console.output, ResetTrace() + trace + "Can not create file\r\n") << refused;
    EXPECT_EQ(rig.memory.CommandWrites(), refused == 1 ? 2u : 3u) << refused;
  }
}

// ReceiveFax called directly, for the modes faxcmd's loop reaches only in
// part.
struct DirectRig : Rig {
  std::array<uint8_t, 21> station{};
};

TEST(ReceiveModeTest, ContinuationTouchesNeitherByte6NorTheTextAreaNorTheBuffer) {
  DirectRig rig;
  rig.memory.At(BOARD_SEGMENT, RECEIVE_SETTING) = 0x77;
  rig.station.fill('s');
  rig.board.Deliver(PC_ACK, EOP, Pattern(50));
  faxcmd::Session s = rig.Session();
  EXPECT_EQ(faxcmd::ReceiveFax(s, "next", rig.station, faxcmd::RECEIVE_CONTINUE).end,
            faxcmd::ReceiveEnd::STRETCH_DONE);
  EXPECT_EQ(rig.board.PostedCodes(), std::vector<uint8_t>{PC_ACK});
  for (const Event& e : rig.memory.Transcript()) {
    bool writes = e.access == Access::WRITE_BYTE || e.access == Access::WRITE_WORD || e.access == Access::COPY_IN;
    bool text = e.offset < TEXT_AREA + TEXT_AREA_LENGTH && e.offset + e.length > TEXT_AREA;
    EXPECT_FALSE(writes && (e.offset == RECEIVE_SETTING || text)) << Describe(e);
    EXPECT_FALSE(e.access == Access::COPY_OUT && text) << Describe(e);
  }
  std::array<uint8_t, 21> untouched;
  untouched.fill('s');
  EXPECT_EQ(rig.station, untouched);
  EXPECT_EQ(rig.files.Get("next"), Pattern(50));
}

TEST(ReceiveModeTest, StartingModesAnnounceTheLocalIdAndKeepTheFirstRemoteId) {
  for (int16_t mode : {int16_t{0}, int16_t{1}, int16_t{0x0105}}) {
    DirectRig rig;
    std::string local = "LOCAL STATION ID 123";
    std::copy(local.begin(), local.end(), rig.station.begin());
    if (mode == 0) {
      rig.board.Answer(RECV_INIT, BOARD_ACK);  // its answer is not looked at
    } else {
      rig.board.Then({IDLE, RECV_INIT});
    }
    rig.board.Then(FirstBlock(LOAD_DATA, {1}))
        .Then({PC_ACK, EOP, [](Mailbox& m) { m.CopyIn(TEXT_AREA, std::vector<uint8_t>(20, 'Z')); }});
    faxcmd::Session s = rig.Session();
    if (mode != 0) rig.board.Window().PostCommand(IDLE);  // the IDLE that ended the reset
    EXPECT_EQ(faxcmd::ReceiveFax(s, "in", rig.station, mode).end, faxcmd::ReceiveEnd::STRETCH_DONE)
        << mode;
    EXPECT_EQ(std::string(rig.station.begin(), rig.station.begin() + 20), kRemoteId) << mode;
    EXPECT_EQ(rig.station[20], 0) << mode;
    const Taken& first_ack = rig.board.TakenCodes()[1];
    EXPECT_EQ(Text(first_ack.TextArea()).substr(0, 20), local) << mode;
    if (mode == 0) {
      EXPECT_EQ(rig.console.output.substr(0, Trace("recv init", "board ack").size()),
                Trace("recv init", "board ack"));
    } else {
      EXPECT_EQ(first_ack.Byte(RECEIVE_SETTING), mode & 0xFF) << mode;
    }
  }
}

}  // namespace
}  // namespace qxfax::test
