// Calls over T.38: packets carried between the two ends in one process,
// some lost, some sent more than once.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <random>

#include "t30/fax_call.h"
#include "tests/t30/call_fixture.h"

namespace qxfax::test {
namespace {

using t30::CallSettings;
using t30::Completion;
using t30::T38Call;
using t30::T38Packet;

// Two T.38 ends and the packets on their way, each lost with loss_rate:
// every packet between them goes through the bytes of EncodePacket, as it
// would between processes.
struct T38Pair {
  // The reports and queues are declared before the ends and so destroyed after them; the ends'
  // callbacks write into both.
  Reports caller_reports, answerer_reports;
  std::deque<std::vector<uint8_t>> to_answerer, to_caller;
  std::unique_ptr<T38Call> caller, answerer;
  // A fixed seed repeats the same draws in each pair, so a run that sends the same packets loses
  // the same ones.
  std::mt19937 dice{7};
  std::bernoulli_distribution lost;
  unsigned sent = 0;

  // The callbacks keep this, so a pair must not be copied or moved. A constructor cannot use
  // ASSERT_TRUE, so a failed Create is only recorded here and Run stops on the null end.
  T38Pair(CallSettings caller_settings, CallSettings answerer_settings, double loss_rate)
      : lost(loss_rate) {
    std::string error;
    caller = T38Call::Create(caller_settings, caller_reports.Observer(),
                             [this](const T38Packet& p) { Carry(p, to_answerer); }, error);
    EXPECT_TRUE(caller) << error;
    answerer = T38Call::Create(answerer_settings, answerer_reports.Observer(),
                               [this](const T38Packet& p) { Carry(p, to_caller); }, error);
    EXPECT_TRUE(answerer) << error;
  }
  // Each packet handed over gets a draw of its own, so one copy of a repeated packet can be lost
  // while another arrives.
  void Carry(const T38Packet& packet, std::deque<std::vector<uint8_t>>& way) {
    ++sent;
    if (!lost(dice)) way.push_back(t30::EncodePacket(packet));
  }
  static void Deliver(std::deque<std::vector<uint8_t>>& way, T38Call& to) {
    while (!way.empty()) {
      // The bytes are moved out first because pop_front destroys the element that holds them.
      std::vector<uint8_t> bytes = std::move(way.front());
      way.pop_front();
      auto packet = t30::DecodePacket(bytes);
      ASSERT_TRUE(packet);
      to.Take(*packet);
    }
  }
  // 20 ms at a time until both are done (at most 10 minutes).
  void Run() {
    ASSERT_TRUE(caller && answerer);
    // 30000 steps of 20 ms are 600 seconds. Both ends advance before either queue is emptied, so
    // neither sees the other's packets of this step until both have taken it. What the answerer
    // sends while taking packets still reaches the caller in this step; what the caller sends
    // while taking them waits for the next.
    for (int frame = 0; frame < 30000 && !(caller->Done() && answerer->Done()); ++frame) {
      caller->Advance(t30::FRAME_SAMPLES);
      answerer->Advance(t30::FRAME_SAMPLES);
      Deliver(to_answerer, *answerer);
      Deliver(to_caller, *caller);
    }
    ASSERT_TRUE(caller->Done() && answerer->Done()) << "the call did not end";
  }
};

class T38CallTest : public CallTest {};

// The code is expected of both ends, and pages is how many of the document's first pages must
// arrive.
struct T38Case {
  const char* name;
  unsigned redundancy;
  double loss_rate;
  Completion code;
  unsigned pages;
};

TEST_F(T38CallTest, CallsEndAsTheirPacketsAllow) {
  std::string document = MakeDocument("doc.tif", 2);
  std::vector<FaxPage> sent = ReadTiffPages(document);
  const T38Case cases[] = {
      {"every packet once", 1, 0, Completion::OK, 2},
      {"every packet three times", 3, 0, Completion::OK, 2},
      {"5 % lost, every packet three times", 3, 0.05, Completion::OK, 2},
  };
  for (const T38Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test folder, so "in" is emptied to keep an earlier case's pages out of
    // the next.
    std::filesystem::remove_all(Path("in"));
    std::filesystem::create_directory(Path("in"));
    CallSettings caller = Caller({document}), answerer = Answerer();
    caller.t38_redundancy = answerer.t38_redundancy = c.redundancy;
    T38Pair call(caller, answerer, c.loss_rate);
    call.Run();
    EXPECT_EQ(call.caller->End()->code, c.code) << call.caller->End()->text;
    EXPECT_EQ(call.answerer->End()->code, c.code) << call.answerer->End()->text;
    ExpectSamePages({sent.begin(), sent.begin() + c.pages}, call.answerer_reports.pages);
    // back() on an empty vector is undefined, so this check has to stop the test before the next
    // line.
    ASSERT_FALSE(call.caller_reports.phase_b.empty());
    EXPECT_EQ(call.caller_reports.phase_b.back().far_ident, "ANSWERER 2");
    EXPECT_EQ(call.answerer_reports.phase_b.back().far_ident, "CALLER 1");
  }
}

TEST_F(T38CallTest, LossWithoutRedundancyFailsWhereRedundancySurvives) {
  std::string document = MakeDocument("doc.tif", 2);
  // The loss rate is that of the last case above, but t38_redundancy keeps the default of
  // CallSettings. The code the caller ends with depends on which packets are lost, so the check
  // only rules out OK.
  T38Pair call(Caller({document}), Answerer(), 0.05);
  call.Run();
  EXPECT_NE(call.caller->End()->code, Completion::OK);
}

TEST(T38Packets, TheSequenceNumberTravelsFirstMostSignificantByteFirst) {
  // The two bytes of the sequence number differ, so a swapped order would show as 0x34, 0x12.
  T38Packet packet{0x1234, {0xAA, 0xBB}};
  std::vector<uint8_t> bytes = t30::EncodePacket(packet);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x12, 0x34, 0xAA, 0xBB}));
  auto back = t30::DecodePacket(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->sequence, 0x1234);
  EXPECT_EQ(back->ifp, packet.ifp);
  // Two bytes are a whole sequence number with no IFP data after it, which DecodePacket must
  // refuse.
  const uint8_t too_short[] = {0x00, 0x01};
  EXPECT_FALSE(t30::DecodePacket(too_short));
}

}  // namespace
}  // namespace qxfax::test
