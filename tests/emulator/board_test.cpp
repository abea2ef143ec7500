// The emulated board driven on a window of the test's own, with a clock the
// test moves: every exchange the programs make, and each fault on request.
#include "emulator/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/phases.h"
#include "board/results.h"
#include "emulator/code_names.h"
#include "emulator/window.h"
#include "tests/emulator/fake_line.h"

namespace qxfax::test {
namespace {

using namespace board;
using emulator::Board;
using emulator::BoardOptions;
using emulator::Clock;
using emulator::MakeStationId;
using std::chrono::milliseconds;

std::vector<uint8_t> Document(std::size_t length, unsigned seed = 1) {
  std::vector<uint8_t> data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>((i * 7 + seed * 13) % 251);
  return data;
}

std::string Text(const uint8_t* bytes, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

class BoardTest : public ::testing::Test {
 protected:
  void Start(BoardOptions options = {}) {
    options.station_id = MakeStationId("OWN BOARD");
    board_ = std::make_unique<Board>(window_, line_, options,
                                     [this](const std::string& line) { report_.push_back(line); });
  }

  // Lets the board run for up to polls polls, 1 ms apart, until COMMAND
  // differs from code; returns what COMMAND holds then.
  uint8_t AwaitChange(uint8_t code, int polls = 50) {
    for (int i = 0; i < polls && window_.ReadCommand() == code; ++i) {
      board_->Poll(now_);
      now_ += milliseconds(1);
    }
    return window_.ReadCommand();
  }

  // Posts code as a program does and waits for the answer; returns the
  // answer, or code itself when none came.
  uint8_t Post(uint8_t code, int polls = 50) {
    window_.Write(COMMAND, code);
    return AwaitChange(code, polls);
  }

  void Reset() {
    ASSERT_EQ(Post(INIT), GOOD_INIT);
    window_.Write(COMMAND, IDLE);
    board_->Poll(now_);
  }

  // The program's side of a transmission, as faxcmd makes it; returns the
  // board's answers in order, stopping at the first unexpected one.
  std::vector<uint8_t> Send(const std::string& number, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> answers;
    window_.Write(SETTING_7, 0);
    window_.Write(SETTING_8, 0);
    std::vector<uint8_t> dial(number.begin(), number.end());
    dial.push_back(0);
    window_.CopyIn(TEXT_AREA, dial);
    answers.push_back(Post(XMIT_INIT, 10000));
    if (answers.back() != BOARD_ACK) return answers;
    window_.CopyIn(TEXT_AREA, header_);
    answers.push_back(Post(PC_ACK, 10000));
    if (answers.back() != LOAD_DATA) return answers;
    std::size_t at = 0;
    for (;;) {
      std::size_t n = std::min<std::size_t>(DATA_BUFFER_LENGTH, data.size() - at);
      window_.CopyIn(DATA_BUFFER, std::span(data).subspan(at, n));
      window_.WriteWord(BLOCK_LENGTH, static_cast<uint16_t>(n));
      at += n;
      answers.push_back(Post(n == DATA_BUFFER_LENGTH ? PC_ACK : EOT, 10000));
      if (n < DATA_BUFFER_LENGTH || answers.back() != LOAD_DATA) return answers;
    }
  }

  struct Reception {
    std::vector<uint8_t> answers;
    std::vector<std::vector<uint8_t>> stretches;
    std::string remote_id;
    std::vector<uint16_t> lengths;
  };

  // The program's side of a reception, as faxcmd makes it.
  Reception Receive() {
    Reception got;
    window_.Write(RECEIVE_SETTING, 1);
    if (AwaitChange(IDLE) != RECV_INIT) return got;
    const std::string local = "LOCAL STATION 000001";
    window_.CopyIn(TEXT_AREA, std::span(reinterpret_cast<const uint8_t*>(local.data()), 20));
    got.stretches.emplace_back();
    for (;;) {
      uint8_t answer = Post(PC_ACK, 10000);
      got.answers.push_back(answer);
      if (answer != LOAD_DATA && answer != EOP && answer != EOT) return got;
      if (got.remote_id.empty()) {
        std::array<uint8_t, 20> id{};
        window_.CopyOut(TEXT_AREA, id);
        got.remote_id = Text(id.data(), id.size());
      }
      uint16_t length = window_.ReadWord(BLOCK_LENGTH);
      got.lengths.push_back(length);
      std::array<uint8_t, DATA_BUFFER_LENGTH> block{};
      window_.CopyOut(DATA_BUFFER, block);
      auto& stretch = got.stretches.back();
      stretch.insert(stretch.end(), block.begin(),
                     block.begin() + std::min<std::size_t>(length, DATA_BUFFER_LENGTH));
      if (answer == EOP) got.stretches.emplace_back();
      if (answer == EOT) {
        got.answers.push_back(Post(PC_ACK));
        window_.Write(COMMAND, IDLE);
        return got;
      }
    }
  }

  void QueueCall(std::vector<std::vector<uint8_t>> stretches) {
    emulator::IncomingCall call;
    call.caller = MakeStationId("THE CALLER");
    call.from = "test";
    call.stretches = std::move(stretches);
    line_.calls.push_back(std::move(call));
  }

  std::array<uint8_t, MAILBOX_LENGTH> bytes_{};
  std::atomic<bool> gone_ = false;  // the image under the window was cut
  emulator::Window window_{bytes_.data(), &gone_};
  FakeLine line_;
  std::unique_ptr<Board> board_;
  Clock::time_point now_{};
  std::vector<std::string> report_;
  std::array<uint8_t, 61> header_ = [] {
    std::array<uint8_t, 61> header{};
    header.fill(' ');
    const std::string id = "01234567890123456789";
    std::copy(id.begin(), id.end(), header.begin() + 32);
    return header;
  }();
};

TEST_F(BoardTest, InitIsAnsweredAsAsked) {
  struct Case {
    std::optional<uint8_t> configured;
    uint8_t answer;
  };
  const Case kCases[] = {
      {GOOD_INIT, GOOD_INIT}, {BAD_RAM, BAD_RAM},         {BAD_ROM, BAD_ROM},
      {BOARD_FAULT, BOARD_FAULT}, {std::nullopt, INIT},
  };
  for (const auto& c : kCases) {
    bytes_.fill(0);
    BoardOptions options;
    options.faults.init_answer = c.configured;
    Start(options);
    EXPECT_EQ(Post(INIT, 500), c.answer) << "configured " << int(c.configured.value_or(0));
  }
}

TEST_F(BoardTest, SendsDocumentsOfEveryBlockPattern) {
  // Sizes around the block: empty, exactly one block, one byte over, two
  // full blocks (ends with an empty block), and a short third block.
  const std::size_t kSizes[] = {0, DATA_BUFFER_LENGTH, DATA_BUFFER_LENGTH + 1, 2 * DATA_BUFFER_LENGTH, 5000};
  for (std::size_t size : kSizes) {
    bytes_.fill(0);
    line_.faxes.clear();
    Start();
    Reset();
    auto data = Document(size, static_cast<unsigned>(size));
    auto answers = Send("5552", data);
    std::vector<uint8_t> expected{BOARD_ACK, LOAD_DATA};
    for (std::size_t i = 0; i < size / DATA_BUFFER_LENGTH; ++i) expected.push_back(LOAD_DATA);
    expected.push_back(BOARD_ACK);
    EXPECT_EQ(answers, expected) << size << " bytes";
    ASSERT_EQ(line_.faxes.size(), 1u);
    const auto& far = *line_.faxes[0];
    EXPECT_EQ(far.info.number, "5552");
    EXPECT_EQ(far.header, std::vector<uint8_t>(header_.begin(), header_.end()));
    EXPECT_EQ(far.data, data) << size << " bytes";
    EXPECT_EQ(far.block_lengths.size(), size / DATA_BUFFER_LENGTH + 1);
    EXPECT_TRUE(far.finished);
    EXPECT_EQ(window_.Read(RESULT), RESULT_TRANSMIT_OK);
    EXPECT_EQ(Text(bytes_.data() + TEXT_AREA, 20), "FAR END             ");
  }
}

TEST_F(BoardTest, ANumberOf60CharactersReachesTheLineWhole) {
  Start();
  Reset();
  std::string number(60, '7');
  EXPECT_EQ(Send(number, Document(10))[0], BOARD_ACK);
  ASSERT_EQ(line_.faxes.size(), 1u);
  EXPECT_EQ(line_.faxes[0]->info.number, number);
}

// What a program leaves in the window is outside bytes to the report: a
// number or an identifier with an escape sequence or a newline must neither
// drive the terminal that shows the report nor split its lines. The report
// quotes them as the outbox records do.
TEST_F(BoardTest, OutsideBytesReachTheReportQuoted) {
  const std::string number = "\x1b]2;PWNED\x07\n\"5552\\";
  const std::string quoted = "\"\\x1b]2;PWNED\\x07\\x0a\\x225552\\x5c\"";
  auto Has = [this](const std::string& line) {
    return std::find(report_.begin(), report_.end(), line) != report_.end();
  };
  for (bool line_fails : {false, true}) {
    bytes_.fill(0);
    report_.clear();
    if (line_fails) line_.dial_failure = RESULT_BUSY;
    Start();
    Reset();
    Send(number, Document(10));
    EXPECT_TRUE(Has("dialling " + quoted)) << ::testing::PrintToString(report_);
    if (line_fails) {
      EXPECT_TRUE(Has("the call to " + quoted + " failed with result " +
                      emulator::HexByte(RESULT_BUSY)))
          << ::testing::PrintToString(report_);
    }
  }
  line_.dial_failure.reset();

  bytes_.fill(0);
  report_.clear();
  Start();
  Reset();
  QueueCall({Document(10)});
  window_.Write(RECEIVE_SETTING, 1);
  ASSERT_EQ(AwaitChange(IDLE), RECV_INIT);
  const std::string local = "\x1b[2J\rLOCAL\x9b" + std::string(9, ' ');
  window_.CopyIn(TEXT_AREA, std::span(reinterpret_cast<const uint8_t*>(local.data()), 20));
  Post(PC_ACK);
  EXPECT_TRUE(Has("the program's station identifier is \"\\x1b[2J\\x0dLOCAL\\x9b" +
                  std::string(9, ' ') + "\""))
      << ::testing::PrintToString(report_);
  for (const auto& line : report_) {
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << ::testing::PrintToString(line);
  }
}

// Once the image under the window is cut, what the board reads there was
// written by nobody: it takes no code from it and hands the far end nothing.
TEST_F(BoardTest, AWindowThatIsGoneIsActedOnByNothing) {
  Start();
  Reset();
  const uint8_t dial[] = {'5', '5', '5', '2', 0};
  window_.CopyIn(TEXT_AREA, dial);
  ASSERT_EQ(Post(XMIT_INIT, 10000), BOARD_ACK);
  window_.CopyIn(TEXT_AREA, header_);
  ASSERT_EQ(Post(PC_ACK, 10000), LOAD_DATA);
  auto data = Document(DATA_BUFFER_LENGTH);
  window_.CopyIn(DATA_BUFFER, data);
  window_.WriteWord(BLOCK_LENGTH, DATA_BUFFER_LENGTH);
  gone_ = true;
  auto reported = report_.size();
  for (uint8_t code : {PC_ACK, EOT, INIT}) {
    EXPECT_EQ(Post(code), code) << int(code);
  }
  ASSERT_EQ(line_.faxes.size(), 1u);
  EXPECT_TRUE(line_.faxes[0]->data.empty());
  EXPECT_FALSE(line_.faxes[0]->finished);
  EXPECT_EQ(report_.size(), reported) << report_.back();
}

TEST_F(BoardTest, DiallingFaultsEndInErrorWithTheirResult) {
  struct Case {
    uint8_t fault;
    bool line_fails;  // the line, not the board, refuses the call
  };
  const Case kCases[] = {
      {RESULT_NO_DIAL_TONE, false}, {RESULT_NO_CARRIER, false}, {RESULT_BUSY, false},
      {RESULT_BUSY, true},
  };
  for (const auto& c : kCases) {
    bytes_.fill(0);
    line_.faxes.clear();
    BoardOptions options;
    if (c.line_fails) {
      line_.dial_failure = c.fault;
    } else {
      options.faults.dial_result = c.fault;
    }
    Start(options);
    Reset();
    EXPECT_EQ(Send("5552", Document(100)), std::vector<uint8_t>{ERROR});
    EXPECT_EQ(window_.Read(RESULT), c.fault);
    // A fault the board makes itself never reaches the line.
    EXPECT_EQ(line_.faxes.size(), c.line_fails ? 1u : 0u);
    EXPECT_EQ(Post(ERROR_CLEAR), IDLE);
  }
  line_.dial_failure.reset();
}

// The board's phase and the line's busy mark after each code the program
// posts: a far end dialling in finds the line busy from the dial or the
// offer until the exchange ends, and free again after it, however it ends.
TEST_F(BoardTest, TheLineIsBusyFromTheDialOrOfferUntilTheExchangeEnds) {
  using Phase = Board::Phase;
  // RECV_INIT as the code stands for the program that waits for a call.
  struct Step {
    uint8_t code;
    uint8_t answer;
    Phase phase;
    bool busy;
  };
  struct Case {
    const char* name;
    uint8_t dial_result;
    bool call_waiting;
    std::vector<Step> steps;
  };
  const Case kCases[] = {
      {"a send",
       0,
       false,
       {{XMIT_INIT, BOARD_ACK, Phase::DIALLING, true},
        {PC_ACK, LOAD_DATA, Phase::SENDING, true},
        {EOT, BOARD_ACK, Phase::DONE, false},
        {IDLE, IDLE, Phase::READY, false}}},
      {"a dial that fails",
       RESULT_BUSY,
       false,
       {{XMIT_INIT, ERROR, Phase::FAILED, false}, {ERROR_CLEAR, IDLE, Phase::READY, false}}},
      {"a reception",
       0,
       true,
       {{RECV_INIT, RECV_INIT, Phase::OFFERING, true},
        {PC_ACK, EOT, Phase::RECEIVED, true},
        {PC_ACK, BOARD_ACK, Phase::DONE, false},
        {IDLE, IDLE, Phase::READY, false}}},
  };
  for (const auto& c : kCases) {
    bytes_.fill(0);
    BoardOptions options;
    options.faults.dial_result = c.dial_result;
    Start(options);
    Reset();
    ASSERT_EQ(board_->CurrentPhase(), Phase::READY) << c.name;
    EXPECT_FALSE(line_.busy) << c.name;
    if (c.call_waiting) QueueCall({Document(100)});
    const std::vector<uint8_t> number = {'5', '5', '5', '2', 0};
    window_.CopyIn(TEXT_AREA, number);
    window_.WriteWord(BLOCK_LENGTH, 100);
    for (const Step& step : c.steps) {
      std::string at = std::string(c.name) + ", " + emulator::ReportName(step.code);
      if (step.code == RECV_INIT) {
        window_.Write(RECEIVE_SETTING, 1);
        EXPECT_EQ(AwaitChange(IDLE), step.answer) << at;
      } else {
        EXPECT_EQ(Post(step.code, 10000), step.answer) << at;
      }
      EXPECT_STREQ(PhaseName(board_->CurrentPhase()), PhaseName(step.phase)) << at;
      EXPECT_EQ(line_.busy, step.busy) << at;
    }
  }
}

TEST_F(BoardTest, ACutCallEndsInPhaseDAfterItsBlocks) {
  // 5000 bytes hand over three blocks: the cut falls before the first, the
  // second and the last (EOT) block.
  for (unsigned cut : {0u, 1u, 2u}) {
    bytes_.fill(0);
    line_.faxes.clear();
    BoardOptions options;
    options.faults.cut_after = cut;
    Start(options);
    Reset();
    auto answers = Send("5552", Document(5000));
    ASSERT_EQ(answers.size(), 2u + cut + 1) << "cut after " << cut;
    EXPECT_EQ(answers.back(), ERROR);
    EXPECT_EQ(window_.Read(RESULT), RESULT_PHASE_D);
    ASSERT_EQ(line_.faxes.size(), 1u);
    EXPECT_EQ(line_.faxes[0]->block_lengths.size(), cut);
    EXPECT_EQ(line_.faxes[0]->abandoned, RESULT_PHASE_D);
    EXPECT_FALSE(line_.faxes[0]->finished);
  }
}

TEST_F(BoardTest, ASilentBoardComesBackWithInit) {
  BoardOptions options;
  options.faults.silent_after = 1;
  Start(options);
  Reset();
  auto answers = Send("5552", Document(5000));
  // Header and first block answered; the second block never is.
  EXPECT_EQ(answers, (std::vector<uint8_t>{BOARD_ACK, LOAD_DATA, LOAD_DATA, PC_ACK}));
  // A stale success must not stand in RESULT for the program to read.
  EXPECT_NE(window_.Read(RESULT), RESULT_TRANSMIT_OK);
  EXPECT_EQ(Post(XMIT_INIT), XMIT_INIT);
  EXPECT_EQ(Post(INIT), GOOD_INIT);
}

TEST_F(BoardTest, AChosenCodeIsNeverAnswered) {
  BoardOptions options;
  options.faults.no_answer.set(EOT);
  Start(options);
  Reset();
  auto answers = Send("5552", Document(3000));
  EXPECT_EQ(answers, (std::vector<uint8_t>{BOARD_ACK, LOAD_DATA, LOAD_DATA, EOT}));
  EXPECT_EQ(window_.Read(RESULT), RESULT_PHASE_D);
}

TEST_F(BoardTest, InitResetsAProgramThatDiedInTheMiddle) {
  Start();
  Reset();
  window_.CopyIn(TEXT_AREA, std::vector<uint8_t>{'5', 0});
  ASSERT_EQ(Post(XMIT_INIT), BOARD_ACK);
  ASSERT_EQ(Post(PC_ACK), LOAD_DATA);
  // The program is gone; the next one starts from scratch.
  Reset();
  EXPECT_EQ(line_.faxes[0]->abandoned, RESULT_PHASE_D);
  EXPECT_EQ(Send("5552", Document(10)).back(), BOARD_ACK);
}

TEST_F(BoardTest, OnlyACodeThatStillStandsIsAnswered) {
  Start();
  Reset();
  // demokit writes ERROR_CLEAR and INIT back to back: the board has taken
  // ERROR_CLEAR, but by the time it would answer, INIT stands there.
  window_.Write(COMMAND, ERROR_CLEAR);
  board_->Poll(now_);
  window_.Write(COMMAND, INIT);
  EXPECT_EQ(AwaitChange(INIT), GOOD_INIT);
  for (int i = 0; i < 5; ++i) board_->Poll(now_ += milliseconds(1));
  EXPECT_EQ(window_.ReadCommand(), GOOD_INIT);
}

TEST(WindowTest, AnswerLeavesANewerCodeAlone) {
  std::array<uint8_t, MAILBOX_LENGTH> bytes{};
  emulator::Window window(bytes.data());
  window.Write(COMMAND, INIT);
  EXPECT_FALSE(window.Answer(ERROR_CLEAR, IDLE));
  EXPECT_EQ(window.ReadCommand(), INIT);
  EXPECT_TRUE(window.Answer(INIT, GOOD_INIT));
  EXPECT_EQ(window.ReadCommand(), GOOD_INIT);
}

TEST_F(BoardTest, ADialRightAfterGoodInitNeedsNoVisibleIdle) {
  // faxcmd posts IDLE and at once the next code: the board may never see
  // IDLE, and must take the dial all the same.
  Start();
  ASSERT_EQ(Post(INIT), GOOD_INIT);
  window_.Write(COMMAND, IDLE);
  EXPECT_EQ(Send("5552", Document(100)).back(), BOARD_ACK);
}

TEST_F(BoardTest, ReceivesEachStretchIntoItsOwnFile) {
  struct Case {
    std::vector<std::size_t> sizes;
    std::vector<uint8_t> answers;
  };
  const Case kCases[] = {
      {{3000}, {LOAD_DATA, EOT, BOARD_ACK}},
      {{0}, {EOT, BOARD_ACK}},
      {{2 * DATA_BUFFER_LENGTH}, {LOAD_DATA, LOAD_DATA, EOT, BOARD_ACK}},
      {{100, 0, 2000}, {EOP, EOP, LOAD_DATA, EOT, BOARD_ACK}},
  };
  for (const auto& c : kCases) {
    bytes_.fill(0);
    Start();
    Reset();
    std::vector<std::vector<uint8_t>> stretches;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      stretches.push_back(Document(c.sizes[i], static_cast<unsigned>(i + 3)));
    }
    QueueCall(stretches);
    auto got = Receive();
    EXPECT_EQ(got.answers, c.answers) << c.sizes.size() << " stretches";
    EXPECT_EQ(got.stretches, stretches);
    EXPECT_EQ(got.remote_id, "THE CALLER          ");
    EXPECT_EQ(window_.Read(RESULT), RESULT_RECEIVE_OK);
    EXPECT_TRUE(line_.calls.empty());
  }
}

TEST_F(BoardTest, ACallWaitsForAOneWrittenAfterInit) {
  Start();
  // faxcmd may program byte 6 with 1 from CONFIG.FAX before INIT: that is a
  // setting, not a wish to answer a call.
  window_.Write(RECEIVE_SETTING, 1);
  ASSERT_EQ(Post(INIT), GOOD_INIT);
  window_.Write(COMMAND, IDLE);
  QueueCall({Document(10)});
  EXPECT_EQ(AwaitChange(IDLE), IDLE);
  // Not offered while the program still has a code standing either.
  window_.Write(RECEIVE_SETTING, 1);
  window_.Write(COMMAND, GOOD_INIT);
  board_->Poll(now_);
  EXPECT_FALSE(line_.calls.empty());
  window_.Write(COMMAND, IDLE);
  EXPECT_EQ(AwaitChange(IDLE), RECV_INIT);
}

TEST_F(BoardTest, ACallItsProgramLeftUnfinishedIsOfferedAgain) {
  // The caller was told that the board holds its document: a program that
  // goes away in the middle (killed, or Esc just as the call came) must not
  // lose it. Each way of leaving is a code the next program, or this one,
  // posts in the middle of the reception.
  for (uint8_t left_with : {INIT, IDLE, ERROR_CLEAR}) {
    SCOPED_TRACE(int(left_with));
    bytes_.fill(0);
    line_.calls.clear();
    Start();
    Reset();
    auto document = Document(5000);
    QueueCall({document});
    window_.Write(RECEIVE_SETTING, 1);
    ASSERT_EQ(AwaitChange(IDLE), RECV_INIT);
    ASSERT_EQ(Post(PC_ACK), LOAD_DATA);
    window_.Write(COMMAND, left_with);
    for (int i = 0; i < 5; ++i) board_->Poll(now_ += milliseconds(1));
    Reset();
    auto got = Receive();
    EXPECT_EQ(got.answers, (std::vector<uint8_t>{LOAD_DATA, LOAD_DATA, EOT, BOARD_ACK}));
    EXPECT_EQ(got.stretches, std::vector<std::vector<uint8_t>>{document});
  }
}

TEST_F(BoardTest, AnOversizedBlockClaimsItsLengthOnce) {
  BoardOptions options;
  options.faults.oversize_block = 4000;
  Start(options);
  Reset();
  QueueCall({Document(5000)});
  auto got = Receive();
  ASSERT_GE(got.lengths.size(), 2u);
  EXPECT_EQ(got.lengths[0], 4000);
  EXPECT_EQ(got.lengths[1], DATA_BUFFER_LENGTH);
}

TEST_F(BoardTest, AReceptionCanBeCut) {
  BoardOptions options;
  options.faults.cut_after = 1;
  Start(options);
  Reset();
  QueueCall({Document(5000)});
  auto got = Receive();
  EXPECT_EQ(got.answers, (std::vector<uint8_t>{LOAD_DATA, ERROR}));
  EXPECT_EQ(window_.Read(RESULT), RESULT_PHASE_D);
  // A cut asked for loses the call: it is not offered again.
  Reset();
  window_.Write(RECEIVE_SETTING, 1);
  EXPECT_EQ(AwaitChange(IDLE), IDLE);
}

TEST_F(BoardTest, AFontIsStoredAndLeavesTheTextAreaAlone) {
  Start();
  Reset();
  auto font = Document(4096);
  window_.CopyIn(TEXT_AREA, std::vector<uint8_t>(20, 'x'));
  std::vector<uint8_t> answers{Post(LOAD_FONT)};
  for (std::size_t at = 0; answers.back() == LOAD_DATA;) {
    std::size_t n = std::min<std::size_t>(DATA_BUFFER_LENGTH, font.size() - at);
    window_.CopyIn(DATA_BUFFER, std::span(font).subspan(at, n));
    window_.WriteWord(BLOCK_LENGTH, static_cast<uint16_t>(n));
    at += n;
    answers.push_back(Post(n == DATA_BUFFER_LENGTH ? PC_ACK : EOT));
  }
  EXPECT_EQ(answers, (std::vector<uint8_t>{LOAD_DATA, LOAD_DATA, LOAD_DATA, BOARD_ACK}));
  ASSERT_EQ(line_.fonts.size(), 1u);
  EXPECT_EQ(line_.fonts[0]->data, font);
  EXPECT_TRUE(line_.fonts[0]->finished);
  EXPECT_EQ(Text(bytes_.data() + TEXT_AREA, 20), std::string(20, 'x'));
}

TEST_F(BoardTest, ABlockLengthAbove1960IsRefused) {
  Start();
  Reset();
  window_.CopyIn(TEXT_AREA, std::vector<uint8_t>{'5', 0});
  ASSERT_EQ(Post(XMIT_INIT), BOARD_ACK);
  ASSERT_EQ(Post(PC_ACK), LOAD_DATA);
  window_.WriteWord(BLOCK_LENGTH, 1961);
  EXPECT_EQ(Post(EOT), ERROR);
  EXPECT_EQ(window_.Read(RESULT), RESULT_PAGE_ERROR);
  EXPECT_TRUE(line_.faxes[0]->data.empty());
}

TEST_F(BoardTest, PacingHoldsTheLastAnswerUntilTheLineIsThrough) {
  BoardOptions options;
  options.baud = 9600;
  options.dial_seconds = 2.0;
  Start(options);
  Reset();
  window_.CopyIn(TEXT_AREA, std::vector<uint8_t>{'5', 0});
  auto dialled = now_;
  ASSERT_EQ(Post(XMIT_INIT, 5000), BOARD_ACK);
  EXPECT_GE(now_ - dialled, std::chrono::seconds(2));
  EXPECT_LT(now_ - dialled, std::chrono::milliseconds(2010));

  auto data = Document(5000);
  auto start = now_;
  window_.CopyIn(TEXT_AREA, header_);
  ASSERT_EQ(Post(PC_ACK, 10000), LOAD_DATA);
  for (std::size_t at = 0;;) {
    std::size_t n = std::min<std::size_t>(DATA_BUFFER_LENGTH, data.size() - at);
    window_.CopyIn(DATA_BUFFER, std::span(data).subspan(at, n));
    window_.WriteWord(BLOCK_LENGTH, static_cast<uint16_t>(n));
    at += n;
    uint8_t answer = Post(n == DATA_BUFFER_LENGTH ? PC_ACK : EOT, 10000);
    if (n < DATA_BUFFER_LENGTH) {
      ASSERT_EQ(answer, BOARD_ACK);
      break;
    }
    ASSERT_EQ(answer, LOAD_DATA);
  }
  // 61 header bytes and 5000 data bytes at 9600 bit/s.
  auto line_time = std::chrono::duration<double>((61 + 5000) * 8 / 9600.0);
  auto took = std::chrono::duration<double>(now_ - start);
  EXPECT_GE(took.count(), line_time.count());
  EXPECT_LT(took.count(), line_time.count() + 0.01);
}

TEST_F(BoardTest, PacingHandsOverEachReceivedBlockOnlyOnceItHasArrived) {
  BoardOptions options;
  options.baud = 2400;
  Start(options);
  Reset();
  QueueCall({Document(3000)});
  auto start = now_;
  auto got = Receive();
  EXPECT_EQ(got.answers, (std::vector<uint8_t>{LOAD_DATA, EOT, BOARD_ACK}));
  // 3000 bytes at 2400 bit/s take ten seconds down the line.
  auto took = std::chrono::duration<double>(now_ - start).count();
  EXPECT_GE(took, 10.0);
  EXPECT_LT(took, 10.05);
}

}  // namespace
}  // namespace qxfax::test
