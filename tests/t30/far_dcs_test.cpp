// A far end's DCS that asks the answerer for what its DIS did not offer:
// the call ends INCOMPATIBLE before any page is decoded. The packets are a
// recorded call (a libFuzzer find) whose DCS gave SpanDSP no page width at
// all and crashed it; each case puts a DCS of its own into them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "t30/fax_call.h"
#include "tests/t30/call_fixture.h"

namespace qxfax::test {
namespace {

using t30::CallSettings;
using t30::Completion;
using t30::T38Call;
using t30::T38Packet;

// One 20 ms step of the recording: a packet, or none.
using Steps = std::vector<std::optional<T38Packet>>;

// Returns the recording's steps: each a length byte and that many bytes of
// EncodePacket, a length of 0 a step with no packet.
Steps ReadSteps(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  Steps steps;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t size = bytes[at++];
    size = std::min(size, bytes.size() - at);
    steps.push_back(t30::DecodePacket({bytes.data() + at, size}));
    at += size;
  }
  return steps;
}

uint8_t Reversed(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out |= ((byte >> i) & 1) << (7 - i);
  return out;
}

// Returns steps with the DCS's information field replaced by fif (T.30's
// order: bit 1 the lowest of the first byte). In the recording the frame
// travels one byte an IFP packet of V.21 HDLC data, each byte first bit
// highest, as T.38 carries it; the four after the DCS code are its field.
Steps WithDcs(Steps steps, const std::vector<uint8_t>& fif) {
  const std::vector<uint8_t> hdlc_byte = {0xC0, 0x01, 0x80, 0x00, 0x00};
  const uint8_t dcs_code = Reversed(0x83);
  std::size_t next = fif.size();
  for (auto& step : steps) {
    if (!step || step->ifp.size() != hdlc_byte.size() + 1 ||
        !std::equal(hdlc_byte.begin(), hdlc_byte.end(), step->ifp.begin()))
      continue;
    uint8_t& byte = step->ifp.back();
    if (next < fif.size()) byte = Reversed(fif[next++]);
    if (byte == dcs_code && next == fif.size()) next = 0;
  }
  EXPECT_EQ(next, fif.size()) << "the recording's DCS is not where it was";
  return steps;
}

class FarDcsTest : public CallTest {
 protected:
  // Plays steps into an answerer with settings, then lets its time run on
  // until it ends. Returns how it ended, or nothing when it did not.
  std::optional<t30::CallEnd> Play(const Steps& steps, const CallSettings& settings) {
    std::string error;
    auto call = T38Call::Create(settings, reports.Observer(), [](const T38Packet&) {}, error);
    EXPECT_TRUE(call) << error;
    if (!call) return std::nullopt;
    for (const auto& step : steps) {
      if (step) call->Take(*step);
      call->Advance(t30::FRAME_SAMPLES);
    }
    for (int frame = 0; frame < 30000 && !call->Done(); ++frame) call->Advance(t30::FRAME_SAMPLES);
    return call->End();
  }

  Steps recording = ReadSteps(T30_TEST_DATA "/dcs-no-page-width.t38");
  Reports reports;
};

struct DcsCase {
  const char* name;
  std::vector<uint8_t> fif;
  bool ecm, t4_2d;
  bool refused;
};

TEST_F(FarDcsTest, ADcsBeyondTheOfferEndsTheCallIncompatible) {
  ASSERT_GT(recording.size(), 100u);
  // V.17 14400, fine, unlimited length; what changes is the width (bits
  // 17, 18), 2-D (16), ECM (27) and T.6 (31).
  const DcsCase cases[] = {
      {"255 mm wide", {0x00, 0x62, 0x99, 0x00}, true, true, true},
      {"303 mm wide", {0x00, 0x62, 0x9A, 0x00}, true, true, true},
      {"T.6 without ECM", {0x00, 0x62, 0x98, 0x40}, true, true, true},
      {"ECM not offered", {0x00, 0x62, 0x98, 0x04}, false, true, true},
      {"2-D not offered", {0x00, 0xE2, 0x98, 0x00}, true, false, true},
      {"215 mm, 1-D, within the offer", {0x00, 0x62, 0x98, 0x00}, true, true, false},
      {"215 mm, T.6 with ECM, within the offer", {0x00, 0x62, 0x98, 0x44}, true, true, false},
  };
  for (const DcsCase& c : cases) {
    SCOPED_TRACE(c.name);
    reports = {};
    CallSettings settings = Answerer();
    settings.ecm = c.ecm;
    settings.compressions.t4_2d = c.t4_2d;
    auto end = Play(WithDcs(recording, c.fif), settings);
    ASSERT_TRUE(end) << "the call did not end";
    if (c.refused) {
      EXPECT_EQ(end->code, Completion::INCOMPATIBLE) << end->text;
      EXPECT_EQ(end->pages, 0u);
    } else {
      EXPECT_NE(end->code, Completion::INCOMPATIBLE) << end->text;
    }
  }
}

TEST_F(FarDcsTest, TheRecordingAsFoundEndsWithACode) {
  auto end = Play(recording, Answerer());
  ASSERT_TRUE(end) << "the call did not end";
  EXPECT_EQ(end->code, Completion::INCOMPATIBLE) << end->text;
}

}  // namespace
}  // namespace qxfax::test
