// faxboard's half of a relayed window against a relay played by the test,
// frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/relay_window.h"
#include "relay/frame.h"
#include "relay/runs.h"

namespace qxfax::emulator {
namespace {

using relay::Frame;

struct Sent {
  uint8_t type, seq, ack;
  std::vector<uint8_t> payload;
};

class RelayWindowTest : public testing::Test {
 protected:
  // What faxboard sends now, frame by frame.
  std::vector<Sent> Out() {
    std::vector<uint8_t> bytes;
    relay_.Outgoing(bytes, now_);
    std::vector<Sent> sent;
    relay::FrameReader reader;
    for (uint8_t byte : bytes) {
      if (reader.Push(byte)) {
        const Frame& f = reader.Last();
        sent.push_back({f.type, f.seq, f.ack, {f.payload, f.payload + f.length}});
      }
    }
    EXPECT_EQ(reader.Dropped(), 0);
    return sent;
  }

  RelayWindow::Event In(uint8_t type, uint8_t seq, uint8_t ack, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(relay::MAX_FRAME);
    frame.resize(relay::EncodeFrame(type, seq, ack, payload, frame));
    return relay_.Feed(frame, now_);
  }

  // The relay's answer to a HELLO: the nonce and its whole window.
  RelayWindow::Event Snapshot(uint8_t nonce, const std::vector<uint8_t>& window) {
    std::vector<uint8_t> payload = {nonce, 0, 0, 0, 8};
    payload.insert(payload.end(), window.begin(), window.end());
    return In(relay::SNAPSHOT, 0, 0, payload);
  }

  // An UPDATE from the relay: the program wrote byte at offset.
  void Posted(uint8_t seq, uint8_t ack, uint16_t offset, uint8_t byte) {
    In(relay::UPDATE, seq, ack, {0, uint8_t(offset), uint8_t(offset >> 8), 1, 0, byte});
  }

  // Connects and answers the first HELLO; returns its nonce.
  uint8_t Up(const std::vector<uint8_t>& window) {
    relay_.Connected();
    auto sent = Out();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, relay::HELLO);
    EXPECT_EQ(Snapshot(sent[0].payload[0], window), RelayWindow::Event::UP);
    return sent[0].payload[0];
  }

  std::vector<uint8_t> Fresh() {
    std::vector<uint8_t> window(relay::WINDOW_LENGTH, 0);
    window[board::COMMAND] = board::IDLE;
    return window;
  }

  RelayWindow relay_;
  Clock::time_point now_ = Clock::now();
};

TEST_F(RelayWindowTest, SaysHelloAgainUntilTheLatestIsAnsweredAndTakesThatSnapshotOnly) {
  relay_.Connected();
  auto first = Out();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(Out().empty()) << "a HELLO a poll floods the relay with snapshots";
  now_ += std::chrono::seconds(1);
  auto second = Out();
  ASSERT_EQ(second.size(), 1u);
  ASSERT_NE(first[0].payload[0], second[0].payload[0]);
  auto window = Fresh();
  window[board::RECEIVE_SETTING] = 1;
  EXPECT_EQ(Snapshot(first[0].payload[0], window), RelayWindow::Event::NONE);
  EXPECT_FALSE(relay_.Up());
  EXPECT_EQ(Snapshot(second[0].payload[0], window), RelayWindow::Event::UP);
  EXPECT_TRUE(relay_.Up());
  EXPECT_EQ(relay_.BoardWindow().Read(board::RECEIVE_SETTING), 1);
}

TEST_F(RelayWindowTest, ThePostReachesTheBoardAndItsAnswerGoesBackOverTheCodeItReplaces) {
  Up(Fresh());
  EXPECT_TRUE(Out().empty());
  Posted(1, 0, board::COMMAND, board::INIT);
  Window& window = relay_.BoardWindow();
  EXPECT_EQ(window.ReadCommand(), board::INIT);
  window.Write(board::RESULT, 0x42);
  ASSERT_TRUE(window.Answer(board::INIT, board::GOOD_INIT));
  auto sent = Out();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, relay::UPDATE);
  EXPECT_EQ(sent[0].seq, 1);
  EXPECT_EQ(sent[0].ack, 1) << "the post is acknowledged with the answer";
  EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{board::INIT, board::RESULT, 0, 1, 0, 0x42,
                                                   board::COMMAND, 0, 1, 0, board::GOOD_INIT}));
}

TEST_F(RelayWindowTest, ABoardThatWritesMoreThanItsCreditsWaitsForTheAck) {
  Up(Fresh());
  Window& window = relay_.BoardWindow();
  std::vector<uint8_t> block(board::DATA_BUFFER_LENGTH, 0x5A);
  std::size_t frames = 0;
  for (int i = 0; i < 4; ++i) {
    block[0] = static_cast<uint8_t>(i + 1);
    window.CopyIn(board::DATA_BUFFER, block);
    frames += Out().size();
    block.assign(block.size(), static_cast<uint8_t>(0x10 + i));
  }
  EXPECT_EQ(frames, relay::CREDITS);
  In(relay::ACK, 0, relay::CREDITS, {});
  auto rest = Out();
  ASSERT_EQ(rest.size(), 1u) << "the window as it stands now goes in one";
  EXPECT_EQ(rest[0].seq, relay::CREDITS + 1);
}

TEST_F(RelayWindowTest, ResyncInTheMiddleOfAnExchangeKeepsTheAnswerAndTakesNoCodeTwice) {
  Up(Fresh());
  Posted(1, 0, board::COMMAND, board::PC_ACK);
  Window& window = relay_.BoardWindow();
  ASSERT_TRUE(window.Answer(board::PC_ACK, board::LOAD_DATA));
  ASSERT_EQ(Out().size(), 1u);
  // The answer was lost on the line: the relay says so, and its window
  // still holds the program's PC_ACK.
  In(relay::NAK, 0, 0, {});
  auto hello = Out();
  ASSERT_EQ(hello.size(), 1u);
  ASSERT_EQ(hello[0].type, relay::HELLO);
  auto dos = Fresh();
  dos[board::COMMAND] = board::PC_ACK;
  EXPECT_EQ(Snapshot(hello[0].payload[0], dos), RelayWindow::Event::RESYNC);
  EXPECT_EQ(window.ReadCommand(), board::LOAD_DATA) << "the Board would take PC_ACK a second time";
  auto again = Out();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].seq, 1) << "numbers start afresh after the snapshot";
  EXPECT_EQ(again[0].payload, (std::vector<uint8_t>{board::PC_ACK, board::COMMAND, 0, 1, 0, board::LOAD_DATA}));
}

TEST_F(RelayWindowTest, AResyncAfterANewPostHandsTheNewCodeToTheBoard) {
  Up(Fresh());
  Posted(1, 0, board::COMMAND, board::PC_ACK);
  Window& window = relay_.BoardWindow();
  ASSERT_TRUE(window.Answer(board::PC_ACK, board::LOAD_DATA));
  Out();
  In(relay::NAK, 0, 0, {});
  auto hello = Out();
  auto dos = Fresh();
  dos[board::COMMAND] = board::EOT;  // the program went on: its next code stands
  Snapshot(hello[0].payload[0], dos);
  EXPECT_EQ(window.ReadCommand(), board::EOT);
}

TEST_F(RelayWindowTest, AnUpdateOutOfTurnOrADamagedFrameBringsAHello) {
  Up(Fresh());
  Posted(2, 0, board::COMMAND, board::INIT);
  EXPECT_EQ(relay_.BoardWindow().ReadCommand(), board::IDLE);
  auto sent = Out();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, relay::HELLO);

  Up(Fresh());
  std::vector<uint8_t> frame(relay::MAX_FRAME);
  std::vector<uint8_t> payload = {0, 5, 0, 1, 0, board::INIT};
  frame.resize(relay::EncodeFrame(relay::UPDATE, 1, 0, payload, frame));
  frame[relay::HEADER_LENGTH + 5] ^= 0x01;
  relay_.Feed(frame, now_);
  EXPECT_EQ(relay_.Dropped(), 1u);
  sent = Out();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, relay::HELLO);
}

TEST_F(RelayWindowTest, NothingGoesOnceDisconnected) {
  Up(Fresh());
  relay_.BoardWindow().Write(board::RESULT, 7);
  relay_.Disconnected();
  EXPECT_TRUE(Out().empty());
  EXPECT_FALSE(relay_.Up());
}

// The link lost in the middle of a frame while the program's code stands
// unanswered, then a new connection: whatever stands in COMMAND when the
// window comes back is left to the program, so that the board made afresh
// reads as one that never answered it, never as an answer.
// Each case: what COMMAND holds when the link goes.
class RelayWindowLinkLost : public RelayWindowTest, public testing::WithParamInterface<uint8_t> {};

TEST_P(RelayWindowLinkLost, ComesBackInStepWithTheStandingCodeLeftAlone) {
  uint8_t standing = GetParam();
  {
    Up(Fresh());
    relay_.ComeUp();
    ASSERT_EQ(Out().size(), 1u);
    In(relay::ACK, 0, 1, {});
    Posted(1, 1, board::COMMAND, standing);

    // Half an UPDATE, then the link goes.
    std::vector<uint8_t> frame(relay::MAX_FRAME);
    std::vector<uint8_t> block(board::DATA_BUFFER_LENGTH, 0x33);
    std::vector<uint8_t> payload = {0, uint8_t(board::DATA_BUFFER), uint8_t(board::DATA_BUFFER >> 8),
                                    uint8_t(block.size()), uint8_t(block.size() >> 8)};
    for (uint8_t byte : block) payload.push_back(byte);  // insert: a false -Warray-bounds in g++ 12
    frame.resize(relay::EncodeFrame(relay::UPDATE, 2, 1, payload, frame));
    relay_.Feed(std::span(frame).first(frame.size() / 2), now_);
    relay_.Disconnected();

    relay_.Connected();
    auto hello = Out();
    ASSERT_EQ(hello.size(), 1u);
    ASSERT_EQ(hello[0].type, relay::HELLO);
    auto dos = Fresh();
    std::copy(board::SIGNATURE_TEXT, board::SIGNATURE_TEXT + board::SIGNATURE_LENGTH, dos.begin());
    dos[board::COMMAND] = standing;
    ASSERT_EQ(Snapshot(hello[0].payload[0], dos), RelayWindow::Event::UP);
    relay_.ComeUp();
    EXPECT_EQ(relay_.BoardWindow().ReadCommand(), standing);
    EXPECT_EQ(relay_.BoardWindow().Read(board::DATA_BUFFER), 0) << "half a frame was taken";
    EXPECT_TRUE(Out().empty()) << "something was written over the program's window";

    // The program's next code reaches the board.
    Posted(1, 0, board::COMMAND, board::ERROR_CLEAR);
    EXPECT_EQ(relay_.BoardWindow().ReadCommand(), board::ERROR_CLEAR);
  }
}

INSTANTIATE_TEST_SUITE_P(Standing, RelayWindowLinkLost,
                         testing::Values(board::INIT, board::PC_ACK, board::IDLE));

}  // namespace
}  // namespace qxfax::emulator
