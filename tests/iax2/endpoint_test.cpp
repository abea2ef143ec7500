// The call, against a scripted far end: placing and answering, ACKs lost
// and frames out of order, hang-ups either way, challenges, voice.
#include "iax2/endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "iax2/elements.h"
#include "iax2/md5_auth.h"
#include "iax2/slinear.h"
#include "tests/iax2/recorded_frames.h"
#include "tests/iax2/scripted_peer.h"

namespace qxfax::iax2 {
namespace {

using test::Find;
using test::ScriptedPeer;

// No secret is set here. The test of a challenge that cannot be answered relies on that, and the
// tests that need a secret set it on their own copy.
LineSettings Settings() {
  LineSettings settings;
  settings.username = "board";
  settings.caller_name = "Fax Board";
  settings.caller_number = "0100";
  return settings;
}

// Each test gets a fresh endpoint and far end. The endpoint is handed its time from peer_.now_ms,
// so timers are tested by moving that number and not by sleeping.
class EndpointTest : public ::testing::Test {
 protected:
  void Dial(const std::string& number = "5550199") {
    std::string error;
    // A failed ASSERT leaves this helper, not the test that called it, so the test goes on and may
    // report further failures that follow from the first.
    ASSERT_TRUE(endpoint_.Dial(ScriptedPeer::ADDRESS, number, peer_.now_ms, error)) << error;
  }
  // A call we place, taken, rung and answered by the far end.
  void PlaceCallUp() {
    Dial();
    // Sent hands over the frames that have come since it was last called. Emptying it here and at
    // the end leaves a test with the frames its own steps cause, which the exact counts in the
    // tests depend on.
    peer_.Sent();
    peer_.Send(IaxCommand::ACCEPT, Elements().AddU32(Ie::FORMAT, FORMAT_SLINEAR));
    peer_.Send(ControlCommand::RINGING);
    peer_.Send(ControlCommand::ANSWER);
    ASSERT_EQ(endpoint_.State(), CallState::UP);
    peer_.Sent();
  }
  // The order of these members matters: the endpoint's callback writes to log_, and peer_ is built
  // on endpoint_, so each must exist before the one that uses it and be destroyed after it.
  std::vector<std::string> log_;
  Endpoint endpoint_{Settings(), [this](const std::string& line) { log_.push_back(line); }};
  ScriptedPeer peer_{endpoint_};
};

TEST_F(EndpointTest, APlacedCallGoesNewAcceptRingingAnswer) {
  Dial();
  EXPECT_EQ(endpoint_.State(), CallState::DIALING);
  auto sent = peer_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].Is(IaxCommand::NEW));
  // The far end's call number is not known until it replies, so the NEW carries 0. The ACKs below
  // already go to ScriptedPeer::CALL.
  EXPECT_EQ(sent[0].dest_call, 0);
  EXPECT_NE(sent[0].source_call, 0);
  auto elements = DecodeElements(sent[0].payload);
  ASSERT_TRUE(elements);
  EXPECT_EQ(elements->U16(Ie::VERSION), PROTOCOL_VERSION);
  EXPECT_EQ(elements->String(Ie::CALLED_NUMBER), "5550199");
  EXPECT_EQ(elements->String(Ie::CALLING_NUMBER), "0100");
  EXPECT_EQ(elements->String(Ie::CALLING_NAME), "Fax Board");
  EXPECT_EQ(elements->String(Ie::USERNAME), "board");
  EXPECT_EQ(elements->U32(Ie::FORMAT), FORMAT_SLINEAR);

  // Make gives a frame its sequence number when it is built, not when it is delivered. Braced
  // lists are evaluated from left to right, so the three frames are numbered in the order they are
  // delivered.
  const std::pair<FullFrame, CallState> kSteps[] = {
      {peer_.Make(IaxCommand::ACCEPT, Elements().AddU32(Ie::FORMAT, FORMAT_SLINEAR)), CallState::ACCEPTED},
      {peer_.Make(ControlCommand::RINGING), CallState::RINGING},
      {peer_.Make(ControlCommand::ANSWER), CallState::UP},
  };
  for (const auto& [frame, state] : kSteps) {
    peer_.now_ms += 7;
    peer_.Deliver(frame);
    EXPECT_EQ(endpoint_.State(), state);
    auto acks = peer_.Sent();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_TRUE(acks[0].Is(IaxCommand::ACK));
    // An ACK repeats the time of the frame it answers, and its iseqno is the next number expected:
    // after the frame numbered 0 it says 1.
    EXPECT_EQ(acks[0].timestamp, frame.timestamp);
    EXPECT_EQ(acks[0].dest_call, ScriptedPeer::CALL);
    EXPECT_EQ(acks[0].iseqno, frame.oseqno + 1);
  }
  EXPECT_TRUE(endpoint_.Placed());
  // Every change of state is in the log, by name.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "call RINGING -> UP: ANSWER"), log_.end());
}

TEST_F(EndpointTest, IaxmodemsNewRingsAndIsAnsweredWhenListening) {
  endpoint_.Listen(true);
  // The recorded frame goes straight to the endpoint, past peer_, so the scripted far end does not
  // count it. That is why its oseqno is set to 1 by hand below: the NEW used number 0, and a later
  // frame numbered 0 would look like a repeat.
  endpoint_.Receive(test::IAXMODEM_NEW, ScriptedPeer::ADDRESS, peer_.now_ms);
  EXPECT_EQ(endpoint_.State(), CallState::RINGING);
  EXPECT_FALSE(endpoint_.Placed());
  EXPECT_EQ(endpoint_.CalledNumber(), "5550199");
  EXPECT_EQ(endpoint_.CallingNumber(), "1000");
  EXPECT_EQ(endpoint_.CallingName(), "Modem A");
  auto sent = peer_.Sent();
  auto accept = Find(sent, IaxCommand::ACCEPT);
  ASSERT_TRUE(accept);
  EXPECT_EQ(accept->dest_call, 0x0415);
  EXPECT_EQ(accept->iseqno, 1);  // acknowledges the NEW
  EXPECT_EQ(DecodeElements(accept->payload)->U32(Ie::FORMAT), FORMAT_SLINEAR);
  EXPECT_TRUE(Find(sent, ControlCommand::RINGING));

  peer_.oseqno = 1;
  ASSERT_TRUE(endpoint_.Answer(peer_.now_ms));
  EXPECT_EQ(endpoint_.State(), CallState::UP);
  EXPECT_TRUE(Find(peer_.Sent(), ControlCommand::ANSWER));
  // Answering works once. The call is UP by now and no longer waiting for an answer.
  EXPECT_FALSE(endpoint_.Answer(peer_.now_ms));
}

TEST_F(EndpointTest, ANewIsRefusedWhenNotListeningOrBusy) {
  endpoint_.Receive(test::IAXMODEM_NEW, ScriptedPeer::ADDRESS, peer_.now_ms);
  // Refusing a NEW starts no call: the state stays IDLE and does not pass to ENDED, though a
  // REJECT still goes out to the caller's number.
  EXPECT_EQ(endpoint_.State(), CallState::IDLE);
  auto sent = peer_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Is(IaxCommand::REJECT));
  EXPECT_EQ(sent[0].dest_call, 0x0415);

  // With listening on, the second refusal can only come from the call already up.
  endpoint_.Listen(true);
  PlaceCallUp();
  auto other = test::IAXMODEM_NEW;
  // This is the low byte of the caller's call number, so 0x0415 becomes 0x0416. The address stays
  // the same, which makes the number alone tell this caller from the first.
  other[1] = 0x16;  // another caller's call number
  endpoint_.Receive(other, ScriptedPeer::ADDRESS, peer_.now_ms);
  EXPECT_EQ(endpoint_.State(), CallState::UP);
  sent = peer_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Is(IaxCommand::REJECT));
  EXPECT_EQ(sent[0].dest_call, 0x0416);
}

TEST_F(EndpointTest, AFrameNotAcknowledgedGoesAgainWithTheRetransmitBitThenTheCallIsGivenUp) {
  Dial();
  auto first = peer_.Sent();
  // One millisecond short of the interval nothing may go out, and the next millisecond brings the
  // repeat, which pins the limit exactly.
  peer_.Wait(Settings().retransmit_ms - 1);
  EXPECT_TRUE(peer_.Sent().empty());
  peer_.Wait(1);
  auto again = peer_.Sent();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].retransmitted);
  EXPECT_TRUE(again[0].Is(IaxCommand::NEW));
  // The repeat keeps its time and sequence number, by which the far end can know it for a frame it
  // may already have.
  EXPECT_EQ(again[0].timestamp, first[0].timestamp);
  EXPECT_EQ(again[0].oseqno, first[0].oseqno);
  // The loop is bounded at 300 * 100 ms = 30 s, so an endpoint that never gives up fails the check
  // below and does not hang the test.
  for (int i = 0; i < 300 && endpoint_.State() == CallState::DIALING; ++i) peer_.Wait(100);
  EXPECT_EQ(endpoint_.State(), CallState::ENDED);
  EXPECT_EQ(endpoint_.Retransmissions(), Settings().max_retransmits);
  EXPECT_NE(endpoint_.EndReason().find("no answer"), std::string::npos);
}

TEST_F(EndpointTest, AnAcceptAcknowledgesTheNewSoItIsNotSentAgain) {
  Dial();
  peer_.Sent();
  peer_.Send(IaxCommand::ACCEPT);
  peer_.Sent();
  // The far end has sent no ACK of its own, so the ACCEPT must have settled the NEW. Otherwise
  // repeats would show up in this wait.
  peer_.Wait(5000);
  EXPECT_TRUE(peer_.Sent().empty());
  EXPECT_EQ(endpoint_.Retransmissions(), 0u);
}

TEST_F(EndpointTest, AnAckByTimeStopsTheRetransmissions) {
  PlaceCallUp();
  endpoint_.Hangup(peer_.now_ms);
  auto hangup = Find(peer_.Sent(), IaxCommand::HANGUP);
  ASSERT_TRUE(hangup);
  // The call counts as ENDED at once, but its HANGUP is still owed an ACK and is repeated until
  // one comes. The endpoint's timers therefore have to keep running after the end of a call.
  EXPECT_EQ(endpoint_.State(), CallState::ENDED);
  EXPECT_EQ(endpoint_.EndReason(), "hung up here");
  EXPECT_EQ(DecodeElements(hangup->payload)->U8(Ie::CAUSECODE), 16);
  peer_.Wait(Settings().retransmit_ms);
  auto again = Find(peer_.Sent(), IaxCommand::HANGUP);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->retransmitted);
  // The ACK's iseqno says nothing new here; only its time matches.
  peer_.iseqno = hangup->oseqno;
  peer_.Ack(*hangup);
  peer_.Wait(5000);
  EXPECT_TRUE(peer_.Sent().empty());
}

TEST_F(EndpointTest, AFrameAheadOfItsTurnAsksForTheGapAndIsTakenWhenItComesAgain) {
  Dial();
  peer_.Sent();
  auto accept = peer_.Make(IaxCommand::ACCEPT);
  auto ringing = peer_.Make(ControlCommand::RINGING);
  peer_.Deliver(ringing);  // the ACCEPT was lost on the way
  auto vnak = peer_.Sent();
  ASSERT_EQ(vnak.size(), 1u);
  EXPECT_TRUE(vnak[0].Is(IaxCommand::VNAK));
  // The VNAK names the first number still missing, 0, which is the lost ACCEPT's.
  EXPECT_EQ(vnak[0].iseqno, 0);
  EXPECT_EQ(endpoint_.State(), CallState::DIALING);
  peer_.Deliver(accept);
  // The state stops at ACCEPTED, so the early RINGING was dropped and not kept for later. It takes
  // effect when the far end sends it again.
  EXPECT_EQ(endpoint_.State(), CallState::ACCEPTED);
  ringing.retransmitted = true;
  peer_.Deliver(ringing);
  EXPECT_EQ(endpoint_.State(), CallState::RINGING);
}

TEST_F(EndpointTest, AFrameTakenAlreadyIsAcknowledgedAgainButNotTakenTwice) {
  Dial();
  peer_.Sent();
  auto accept = peer_.Make(IaxCommand::ACCEPT);
  peer_.Deliver(accept);
  peer_.Sent();
  // The ANSWER is built before the repeat arrives and so holds number 1, the very number the
  // endpoint must still be waiting for afterwards.
  auto answer = peer_.Make(ControlCommand::ANSWER);
  accept.retransmitted = true;
  peer_.Deliver(accept);  // our ACK was lost
  auto acks = peer_.Sent();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_TRUE(acks[0].Is(IaxCommand::ACK));
  EXPECT_EQ(acks[0].timestamp, accept.timestamp);
  // The repeat does not move the count: the next number expected is 1, just as after the first
  // delivery.
  EXPECT_EQ(acks[0].iseqno, 1);
  // Had the repeat been taken as new, the ANSWER would look out of turn.
  peer_.Deliver(answer);
  EXPECT_EQ(endpoint_.State(), CallState::UP);
}

TEST_F(EndpointTest, AHangupMidCallIsAcknowledgedAndEndsTheCall) {
  PlaceCallUp();
  peer_.Send(IaxCommand::HANGUP, Elements().AddString(Ie::CAUSE, "Normal clearing"));
  EXPECT_EQ(endpoint_.State(), CallState::ENDED);
  EXPECT_EQ(endpoint_.EndReason(), "hung up there: Normal clearing");
  auto sent = peer_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].Is(IaxCommand::ACK));
  // Voice handed over after the end is dropped without an error. Both counts are checked because
  // the first voice of a call goes as a full frame, seen by Sent, and later voice as mini frames,
  // which are counted apart.
  VoiceFrame silence{};
  endpoint_.SendVoice(silence);
  peer_.Wait(5000);
  EXPECT_TRUE(peer_.Sent().empty());
  EXPECT_EQ(peer_.MiniFramesSent(), 0u);
}

TEST_F(EndpointTest, InvalEndsTheCall) {
  PlaceCallUp();
  peer_.Send(IaxCommand::INVAL);
  EXPECT_EQ(endpoint_.State(), CallState::ENDED);
  EXPECT_TRUE(peer_.Sent().empty());  // INVAL is not acknowledged
}

TEST_F(EndpointTest, AVnakBringsBackEveryFrameFromTheNumberItNames) {
  endpoint_.Listen(true);
  endpoint_.Receive(test::IAXMODEM_NEW, ScriptedPeer::ADDRESS, peer_.now_ms);
  peer_.oseqno = 1;
  auto sent = peer_.Sent();  // ACCEPT (0) and RINGING (1)
  ASSERT_EQ(sent.size(), 2u);
  // The VNAK takes its iseqno from here, so 0 asks for the ACCEPT and whatever follows it. The
  // frames come back in their first order, and exactly two of them, so the VNAK itself draws no
  // ACK.
  peer_.iseqno = 0;
  peer_.Send(IaxCommand::VNAK);
  auto again = peer_.Sent();
  ASSERT_EQ(again.size(), 2u);
  EXPECT_TRUE(again[0].Is(IaxCommand::ACCEPT));
  EXPECT_TRUE(again[1].Is(ControlCommand::RINGING));
  EXPECT_TRUE(again[0].retransmitted && again[1].retransmitted);
}

TEST_F(EndpointTest, PingAndLagRequestAreAnsweredWithTheirTime) {
  PlaceCallUp();
  peer_.now_ms += 500;
  auto ping = peer_.Make(IaxCommand::PING);
  peer_.Deliver(ping);
  auto pong = Find(peer_.Sent(), IaxCommand::PONG);
  ASSERT_TRUE(pong);
  // The reply repeats the request's own time instead of a new one, so the asker can work out the
  // round trip from it.
  EXPECT_EQ(pong->timestamp, ping.timestamp);
  peer_.now_ms += 500;
  auto lagrq = peer_.Make(IaxCommand::LAGRQ);
  peer_.Deliver(lagrq);
  auto lagrp = Find(peer_.Sent(), IaxCommand::LAGRP);
  ASSERT_TRUE(lagrp);
  EXPECT_EQ(lagrp->timestamp, lagrq.timestamp);
}

TEST_F(EndpointTest, AnMd5ChallengeIsAnsweredWithTheSecretsDigest) {
  LineSettings settings = Settings();
  // With the challenge "ab" the digest is that of "abc", a published test vector. The secret is a
  // single letter found in ordinary words, so the log is searched for it with a space on either
  // side.
  settings.secret = "c";
  std::vector<std::string> log;
  Endpoint endpoint(settings, [&](const std::string& line) { log.push_back(line); });
  ScriptedPeer peer(endpoint);
  std::string error;
  ASSERT_TRUE(endpoint.Dial(ScriptedPeer::ADDRESS, "5550199", peer.now_ms, error));
  peer.Sent();
  peer.Send(IaxCommand::AUTHREQ,
            Elements().AddU16(Ie::AUTHMETHODS, AUTH_MD5).AddString(Ie::CHALLENGE, "ab"));
  auto authrep = Find(peer.Sent(), IaxCommand::AUTHREP);
  ASSERT_TRUE(authrep);
  EXPECT_EQ(DecodeElements(authrep->payload)->String(Ie::MD5_RESULT),
            "900150983cd24fb0d6963f7d28e17f72");
  for (const auto& line : log) EXPECT_EQ(line.find(" c "), std::string::npos) << line;
  peer.Send(IaxCommand::ACCEPT);
  EXPECT_EQ(endpoint.State(), CallState::ACCEPTED);
}

TEST_F(EndpointTest, AChallengeWeCannotAnswerHangsUp) {
  Dial();
  peer_.Sent();
  peer_.Send(IaxCommand::AUTHREQ,
             Elements().AddU16(Ie::AUTHMETHODS, AUTH_MD5).AddString(Ie::CHALLENGE, "ab"));
  EXPECT_EQ(endpoint_.State(), CallState::ENDED);
  // Without a secret no AUTHREP with a useless digest is tried. The call ends here, and the far
  // end is told with a HANGUP.
  EXPECT_EQ(endpoint_.EndReason(), "the far end asks for a secret and we have none");
  EXPECT_TRUE(Find(peer_.Sent(), IaxCommand::HANGUP));
}

struct ChallengeCase {
  const char* what;
  std::string secret_used;
  CallState after;
  IaxCommand reply;
};

TEST(EndpointAuth, CallersAreChallengedWhenAuthIsRequired) {
  const ChallengeCase kCases[] = {
      {"the right secret", "s3cret", CallState::RINGING, IaxCommand::ACCEPT},
      {"a wrong secret", "guess", CallState::ENDED, IaxCommand::REJECT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    LineSettings settings = Settings();
    settings.secret = "s3cret";
    settings.require_auth = true;
    Endpoint endpoint(settings);
    ScriptedPeer peer(endpoint);
    endpoint.Listen(true);
    endpoint.Receive(test::IAXMODEM_NEW, ScriptedPeer::ADDRESS, peer.now_ms);
    peer.oseqno = 1;
    // With require_auth set, a NEW is held at CHALLENGED instead of ringing. The ACCEPT waits
    // until the digest matches, and a wrong digest brings a REJECT and ENDED, unlike a NEW refused
    // outright, which leaves the state IDLE.
    EXPECT_EQ(endpoint.State(), CallState::CHALLENGED);
    auto authreq = Find(peer.Sent(), IaxCommand::AUTHREQ);
    ASSERT_TRUE(authreq);
    auto elements = DecodeElements(authreq->payload);
    EXPECT_EQ(elements->U16(Ie::AUTHMETHODS), AUTH_MD5);
    auto challenge = elements->String(Ie::CHALLENGE);
    ASSERT_TRUE(challenge && !challenge->empty());
    // The challenge is read from the endpoint's own frame, so the digest has to be worked out here
    // and cannot be a fixed string.
    peer.Send(IaxCommand::AUTHREP,
              Elements().AddString(Ie::MD5_RESULT, Md5Result(*challenge, c.secret_used)));
    EXPECT_EQ(endpoint.State(), c.after);
    EXPECT_TRUE(Find(peer.Sent(), c.reply));
  }
}

// A voice frame whose samples count up from first, to tell frames apart
// and to catch a byte order turned round.
VoiceFrame Ramp(int16_t first) {
  VoiceFrame frame;
  // Steps of 256 count in the high byte and leave first in the low one: Ramp(1) is 1, 257, 513, or
  // the bytes 00 01, 01 01, 02 01. The cast wraps sums too large for 16 bits.
  for (std::size_t i = 0; i < VOICE_SAMPLES; ++i) frame[i] = static_cast<int16_t>(first + 256 * i);
  return frame;
}

TEST_F(EndpointTest, VoiceGoesAsOneFullFrameThenMiniFramesMostSignificantByteFirst) {
  PlaceCallUp();
  endpoint_.SendVoice(Ramp(1));
  auto sent = peer_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, static_cast<uint8_t>(FrameType::VOICE));
  EXPECT_EQ(sent[0].subclass, FORMAT_SLINEAR);
  ASSERT_EQ(sent[0].payload.size(), VOICE_BYTES);
  EXPECT_EQ(sent[0].payload[0], 0x00);
  EXPECT_EQ(sent[0].payload[1], 0x01);
  EXPECT_EQ(sent[0].payload[2], 0x01);  // 257
  EXPECT_EQ(DecodeSlinear(sent[0].payload), Ramp(1));
  // No ACK has come for the full frame, and the mini frames go out regardless. They appear in
  // MiniFramesSent and not in Sent.
  for (int i = 0; i < 10; ++i) endpoint_.SendVoice(Ramp(2));
  EXPECT_TRUE(peer_.Sent().empty());
  EXPECT_EQ(peer_.MiniFramesSent(), 10u);
}

// Across the mini frames' 16-bit wrap and the 50 s after which iaxmodem
// takes a mini frame for one from before a wrap: a full voice frame at the
// first frame past each multiple of FULL_VOICE_EVERY_MS, mini frames
// between, every frame's time 20 ms on from the last.
TEST_F(EndpointTest, OurVoiceGoesAsAFullFrameAgainAcrossTheMiniWrapAndEverySixteenSeconds) {
  PlaceCallUp();
  std::vector<uint32_t> full;
  unsigned minis = 0;
  // 70 s of voice: past the wrap at 65.536 s.
  const unsigned frames = 3500;
  // The clock stands still in this loop. The 70 s are made of 3500 frames of 20 ms each, so the
  // times must come from counting frames and not from now_ms.
  for (unsigned i = 0; i < frames; ++i) {
    unsigned minis_before = peer_.MiniFramesSent();
    endpoint_.SendVoice(Ramp(1));
    bool was_full = false;
    for (const auto& frame : peer_.Sent())
      if (frame.type == static_cast<uint8_t>(FrameType::VOICE)) {
        full.push_back(frame.timestamp);
        was_full = true;
        peer_.Ack(frame);
      }
    // Each frame goes once, one way or the other.
    EXPECT_NE(was_full, peer_.MiniFramesSent() == minis_before + 1) << "frame " << i;
    if (!was_full) ++minis;
  }
  ASSERT_FALSE(full.empty());
  const uint32_t first = full[0];
  // Where a full frame is due: the first frame, then the first frame at or
  // past each multiple of the period.
  std::vector<uint32_t> due = {first};
  for (uint32_t at = (first / FULL_VOICE_EVERY_MS + 1) * FULL_VOICE_EVERY_MS;
       at <= first + VOICE_FRAME_MS * (frames - 1); at += FULL_VOICE_EVERY_MS) {
    // The due time is rounded up to a whole number of frames after first. With a period of 16000
    // and a first time of 7, (15993 + 19) / 20 * 20 is 16000, so the frame at 16007 is due.
    due.push_back(first + (at - first + VOICE_FRAME_MS - 1) / VOICE_FRAME_MS * VOICE_FRAME_MS);
  }
  EXPECT_EQ(full, due);
  // The sum shows that no frame was lost or sent twice over the whole run.
  EXPECT_EQ(minis + full.size(), frames);
  // One of them carries the wrap's high bits to the far end.
  EXPECT_TRUE(std::any_of(full.begin(), full.end(), [](uint32_t t) { return t >> 16 == 1; }));
  for (std::size_t i = 1; i < full.size(); ++i) {
    EXPECT_LE(full[i] - full[i - 1], 50000u) << "a gap iaxmodem takes for a wrap";
  }
}

TEST_F(EndpointTest, TheFarEndsVoiceComesOutInTimeOrderAcrossTheMiniWrap) {
  PlaceCallUp();
  auto full = peer_.Make(FrameType::VOICE, FORMAT_SLINEAR);
  // Mini frames carry 16 bits of time, and this full frame supplies the bits above. 0x0014 then
  // has to be read as 0x10014, yet 0xFFD4, arriving after it, must stay before the wrap and not
  // become 0x1FFD4.
  full.timestamp = 0xFFC0;
  full.payload = EncodeSlinear(Ramp(1));
  peer_.Deliver(full);
  // Later frames, the last two after the 16 bits went round, out of order.
  peer_.DeliverMini(0x0014, EncodeSlinear(Ramp(4)));
  peer_.DeliverMini(0xFFD4, EncodeSlinear(Ramp(2)));
  peer_.DeliverMini(0x0000, EncodeSlinear(Ramp(3)));
  // From another call, or short: not voice of ours.
  auto stranger = Encode(MiniFrame{0x0999, 0x0028, EncodeSlinear(Ramp(9))});
  endpoint_.Receive(*stranger, ScriptedPeer::ADDRESS, peer_.now_ms);
  peer_.DeliverMini(0x0028, {0x01, 0x02});
  // The four come out by time, not by arrival. The 44 ms between 0xFFD4 and 0x10000 are longer
  // than one frame, but no filler is put between them.
  for (int16_t first = 1; first <= 4; ++first) {
    VoiceFrame out{};
    EXPECT_TRUE(endpoint_.TakeVoice(out));
    EXPECT_EQ(out, Ramp(first));
  }
  VoiceFrame out{};
  // A fifth frame here would be the stranger's or the short one.
  EXPECT_FALSE(endpoint_.TakeVoice(out));
  EXPECT_EQ(out, VoiceFrame{});
}

TEST_F(EndpointTest, FramesFromElsewhereAreNotTaken) {
  PlaceCallUp();
  // One valid HANGUP is spoilt in one way at a time, first by its sender's address and then by its
  // call number, so either check alone must stop it. The last bytes are too short for a full
  // header.
  auto hangup = peer_.Make(IaxCommand::HANGUP);
  auto bytes = Encode(hangup);
  endpoint_.Receive(*bytes, Address{0x7F000001, 9999}, peer_.now_ms);
  hangup.dest_call = static_cast<uint16_t>(hangup.dest_call + 1);
  endpoint_.Receive(*Encode(hangup), ScriptedPeer::ADDRESS, peer_.now_ms);
  std::vector<uint8_t> garbage = {0x80, 0x01, 0x00};
  endpoint_.Receive(garbage, ScriptedPeer::ADDRESS, peer_.now_ms);
  EXPECT_EQ(endpoint_.State(), CallState::UP);
  // The refused frames get no ACK or other reply either.
  EXPECT_TRUE(peer_.Sent().empty());
}

TEST_F(EndpointTest, ADialWhileACallIsOnIsRefused) {
  PlaceCallUp();
  std::string error;
  EXPECT_FALSE(endpoint_.Dial(ScriptedPeer::ADDRESS, "1", peer_.now_ms, error));
  // The error names the state that stands in the way, here UP.
  EXPECT_EQ(error, "a call is on (UP)");
}

}  // namespace
}  // namespace qxfax::iax2
