/*
 * Checks the numbering and flow control of one link end without any transport. Restart brings the
 * session up; from then on TakeSeq spends a credit for each update sent, and the acks passed to
 * Receive give credits back. Receive also judges the peer's updates by their number, and anything
 * out of turn calls for a resync. The hello nonces are tested apart, as they come before a session
 * is up.
 */
#include <gtest/gtest.h>

#include "relay/session.h"

namespace qxfax::relay {
namespace {

Frame Update(uint8_t seq, uint8_t ack) {
  Frame f;
  f.type = UPDATE;
  f.seq = seq;
  f.ack = ack;
  return f;
}

Frame Ack(uint8_t ack) {
  Frame f;
  f.type = ACK;
  f.ack = ack;
  return f;
}

using Verdict = Session::Verdict;

TEST(Session, SendsOnlyAsManyUpdatesAsItHasCreditsUntilTheyAreAcknowledged) {
  Session s;
  EXPECT_FALSE(s.MaySend()) << "nothing goes before the handshake";
  s.Restart(true);
  for (uint8_t i = 1; i <= CREDITS; ++i) {
    ASSERT_TRUE(s.MaySend());
    EXPECT_EQ(s.TakeSeq(), i);
  }
  EXPECT_FALSE(s.MaySend());
  // Acknowledging number 1 frees exactly one credit, so one more update may go and then the
  // session is full again.
  EXPECT_EQ(s.Receive(Ack(1)), Verdict::OTHER);
  EXPECT_TRUE(s.MaySend());
  s.TakeSeq();
  EXPECT_FALSE(s.MaySend());
}

TEST(Session, CreditsWrapAroundTheNumbers) {
  Session s;
  s.Restart(true);
  // Sequence numbers are eight bits wide, so 600 rounds pass the wrap from 255 to 0 twice.
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(s.MaySend()) << i;
    uint8_t seq = s.TakeSeq();
    ASSERT_EQ(s.Receive(Ack(seq)), Verdict::OTHER);
  }
}

TEST(Session, TakesUpdatesInTurnAndOwesAnAckForThem) {
  Session s;
  s.Restart(true);
  EXPECT_FALSE(s.AckOwed());
  EXPECT_EQ(s.Receive(Update(1, 0)), Verdict::TAKE);
  EXPECT_EQ(s.Receive(Update(2, 0)), Verdict::TAKE);
  EXPECT_TRUE(s.AckOwed());
  // Reading the number settles the debt: Ack gives the last update taken and AckOwed is false
  // afterwards.
  EXPECT_EQ(s.Ack(), 2);
  EXPECT_FALSE(s.AckOwed());
}

struct OutOfTurn {
  const char* name;
  Frame frame;
};
// Each frame meets a session just restarted, which expects update 1 and has sent nothing. Number 2
// therefore skips one, number 0 counts as already taken, and any ack above 0 is for something
// never sent.
const OutOfTurn kOutOfTurn[] = {
    {"OneLostBetween", Update(2, 0)},
    {"OneTwice", Update(0, 0)},
    {"AnAckForWhatWasNeverSent", Ack(1)},
    {"AnUpdateAckingTooMuch", Update(1, 5)},
};

class SessionOutOfTurn : public testing::TestWithParam<OutOfTurn> {};

TEST_P(SessionOutOfTurn, AsksForAResync) {
  Session s;
  s.Restart(true);
  EXPECT_EQ(s.Receive(GetParam().frame), Verdict::RESYNC);
}

// gtest names each case by its name, not by its bytes.
void PrintTo(const OutOfTurn& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Numbers, SessionOutOfTurn, testing::ValuesIn(kOutOfTurn),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Session, IgnoresUpdatesWhileDownAndNumbersFromTheStartAfterARestart) {
  Session s;
  EXPECT_EQ(s.Receive(Update(1, 0)), Verdict::IGNORE);
  s.Restart(true);
  EXPECT_EQ(s.Receive(Update(1, 0)), Verdict::TAKE);
  // Uses up number 1, so that the TakeSeq after the second restart would give 2 if the count were
  // kept.
  s.TakeSeq();
  s.Restart(true);
  EXPECT_FALSE(s.AckOwed());
  EXPECT_EQ(s.TakeSeq(), 1);
  EXPECT_EQ(s.Receive(Update(1, 1)), Verdict::TAKE);
}

TEST(Session, TakesOnlyTheSnapshotOfItsLatestHello) {
  Session s;
  uint8_t first = s.NextHello();
  uint8_t second = s.NextHello();
  Frame snapshot;
  snapshot.type = SNAPSHOT;
  snapshot.length = 1;
  snapshot.payload[0] = first;
  EXPECT_FALSE(s.AnswersHello(snapshot));
  snapshot.payload[0] = second;
  EXPECT_TRUE(s.AnswersHello(snapshot));
  // The nonce is still the right one here, so the refusal rests on the frame's type alone.
  snapshot.type = UPDATE;
  EXPECT_FALSE(s.AnswersHello(snapshot));
}

}  // namespace
}  // namespace qxfax::relay
