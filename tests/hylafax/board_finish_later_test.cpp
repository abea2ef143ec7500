// A far end whose end takes long (a job on a fax server): the board takes
// EOT, goes on polling without an answer while the far end works, answers
// once it has ended, and takes a code the program posts meanwhile.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/results.h"
#include "emulator/board.h"
#include "emulator/window.h"

namespace qxfax::test {
namespace {

using namespace board;
using emulator::Clock;

// What the test's far end was told, and what it is to answer.
struct Slow {
  bool began = false;
  unsigned asked = 0;
  std::optional<bool> finished;  // what Finished() returns
  std::optional<uint8_t> abandoned;
  bool finish_called = false;
};

class SlowFarEnd final : public emulator::FarEnd {
 public:
  explicit SlowFarEnd(Slow& slow) : slow_(slow) {}
  bool Header(std::span<const uint8_t>) override { return true; }
  bool Block(std::span<const uint8_t>) override { return true; }
  bool Finish() override {
    slow_.finish_called = true;
    return true;
  }
  bool BeginFinish() override {
    slow_.began = true;
    return true;
  }
  std::optional<bool> Finished() override {
    ++slow_.asked;
    return slow_.finished;
  }
  void Abandon(uint8_t result, const std::string&) override { slow_.abandoned = result; }
  emulator::StationId RemoteId() const override { return emulator::MakeStationId("2000"); }
  uint8_t FailureResult() const override { return RESULT_BUSY; }

 private:
  Slow& slow_;
};

class SlowLine final : public emulator::Line {
 public:
  explicit SlowLine(Slow& slow) : slow_(slow) {}
  std::unique_ptr<emulator::FarEnd> Dial(const emulator::CallInfo&, uint8_t&) override {
    return std::make_unique<SlowFarEnd>(slow_);
  }
  std::unique_ptr<emulator::FarEnd> StoreFont(const emulator::CallInfo&) override {
    return nullptr;
  }
  std::optional<emulator::IncomingCall> TakeIncoming() override { return std::nullopt; }
  void GiveBack(emulator::IncomingCall) override {}
  void SetBusy(bool now_busy) override { busy = now_busy; }
  bool busy = false;

 private:
  Slow& slow_;
};

class BoardFinishLater : public ::testing::Test {
 protected:
  BoardFinishLater() : window_(memory_.data()), line_(slow_), board_(window_, line_, {}, {}) {}

  // Polls up to polls times; returns COMMAND then.
  uint8_t PollWhile(uint8_t code, int polls) {
    for (int i = 0; i < polls && window_.ReadCommand() == code; ++i) {
      board_.Poll(now_);
      now_ += std::chrono::milliseconds(1);
    }
    return window_.ReadCommand();
  }
  uint8_t Post(uint8_t code, int polls = 20) {
    window_.Write(COMMAND, code);
    return PollWhile(code, polls);
  }
  // The program's side of a send as far as its EOT.
  void SendUpToEot() {
    ASSERT_EQ(Post(INIT), GOOD_INIT);
    window_.Write(COMMAND, IDLE);
    board_.Poll(now_);
    const std::array<uint8_t, 5> number = {'2', '0', '0', '0', 0};
    window_.CopyIn(TEXT_AREA, number);
    ASSERT_EQ(Post(XMIT_INIT), BOARD_ACK);
    ASSERT_EQ(Post(PC_ACK), LOAD_DATA);
    window_.WriteWord(BLOCK_LENGTH, 10);
    window_.Write(COMMAND, EOT);
  }

  std::array<uint8_t, MAILBOX_LENGTH> memory_{};
  emulator::Window window_;
  Slow slow_;
  SlowLine line_;
  emulator::Board board_;
  Clock::time_point now_ = Clock::now();
};

TEST_F(BoardFinishLater, EotIsAnsweredOnlyOnceTheFarEndHasEnded) {
  SendUpToEot();
  EXPECT_EQ(PollWhile(EOT, 200), EOT) << "answered before the far end ended";
  EXPECT_TRUE(slow_.began);
  EXPECT_FALSE(slow_.finish_called);
  EXPECT_GT(slow_.asked, 100u) << "the board stopped asking between its polls";
  EXPECT_TRUE(line_.busy);
  slow_.finished = true;
  EXPECT_EQ(PollWhile(EOT, 5), BOARD_ACK);
  EXPECT_EQ(window_.Read(RESULT), RESULT_TRANSMIT_OK);
  std::array<uint8_t, 4> remote{};
  window_.CopyOut(TEXT_AREA, remote);
  EXPECT_EQ(std::string(remote.begin(), remote.end()), "2000");
  EXPECT_FALSE(slow_.abandoned);
}

TEST_F(BoardFinishLater, AFarEndThatFailsGivesItsResult) {
  SendUpToEot();
  PollWhile(EOT, 10);
  slow_.finished = false;
  EXPECT_EQ(PollWhile(EOT, 5), ERROR);
  EXPECT_EQ(window_.Read(RESULT), RESULT_BUSY);
  EXPECT_EQ(slow_.abandoned, RESULT_BUSY);
}

TEST_F(BoardFinishLater, AProgramThatResetsMeanwhileEndsTheCall) {
  SendUpToEot();
  PollWhile(EOT, 10);
  EXPECT_EQ(Post(INIT), GOOD_INIT);
  EXPECT_TRUE(slow_.abandoned);
  EXPECT_FALSE(line_.busy);
}

}  // namespace
}  // namespace qxfax::test
