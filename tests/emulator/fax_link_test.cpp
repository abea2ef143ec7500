// The audio line between two boards, seen from the calling board: the test
// plays the far end on the other side of the socket, answering each batch
// with frames that say their own number. What the caller heard (its WAV's
// right channel) must be the far end's frames in order, none lost or
// repeated, each late by the line's round trip and no more; what the far
// end got must show the caller's faults (a cut line stays up, silent); and
// a far end that goes away must end the call, not hold it.
#include "emulator/fax_link.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/call_log.h"
#include "emulator/fax_line_options.h"
#include "emulator/peer_protocol.h"
#include "pages/render.h"

namespace qxfax::test {
namespace {

using emulator::Pace;
namespace peer = emulator::peer;
constexpr std::size_t SAMPLES = t30::FRAME_SAMPLES;

// The value of every sample of the far end's frame number n: never
// silence, and no two neighbours alike.
int16_t Marker(std::size_t n) { return static_cast<int16_t>(n % 20000 + 1); }

// What the far end saw: each frame the caller sent, and whether the caller
// hung up at the end.
struct FarEndSaw {
  std::vector<std::vector<int16_t>> frames;
  bool hung_up = false;
};

class FaxLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-fax-link-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ + "/doc.txt") << "One page for a far end that never answers it.\r\n";
    pages::RenderRequest request;
    request.document = dir_ + "/doc.txt";
    request.tiff = dir_ + "/doc.tif";
    std::string error;
    ASSERT_TRUE(pages::RenderDocument(request, error)) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs the calling board's end of a call on one side of a socket pair
  // while the test answers on the other, answering at most answers batches
  // and then closing its side. The far end never speaks T.30, so the
  // caller's call ends at its watchdog (10 s of line). Returns what the
  // far end saw; said holds the caller's report.
  FarEndSaw Call(const emulator::FaxLineOptions& line, std::size_t answers = SIZE_MAX) {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    t30::CallSettings settings = emulator::CallSettingsFor(line, t30::Role::CALLER, "LINK TEST");
    settings.documents = {dir_ + "/doc.tif"};
    settings.max_call_seconds = 10;
    std::atomic<bool> stop = false;
    bool started = false;
    std::thread caller([&] {
      emulator::CallLog log(t30::Role::CALLER, [this](const std::string& text) { said_.push_back(text); });
      std::string error;
      started = emulator::RunFaxLink(fds[0], settings, line, log, &stop, Wav(), error);
      close(fds[0]);
    });
    FarEndSaw saw;
    Answer(fds[1], answers, saw);
    close(fds[1]);
    caller.join();
    EXPECT_TRUE(started);
    return saw;
  }

  // Plays the far end on fd: each batch is kept and answered with as many
  // marked frames, until the caller hangs up or answers batches are done.
  static void Answer(int fd, std::size_t answers, FarEndSaw& saw) {
    std::vector<uint8_t> body, message;
    std::vector<int16_t> samples, reply;
    std::size_t answered = 0;
    for (;;) {
      char kind = 0;
      if (!emulator::ReadAll(fd, &kind, 1, peer::SEND_WAIT_MS)) break;
      if (kind == peer::HANG_UP) {
        saw.hung_up = true;
        break;
      }
      uint8_t head[2];
      ASSERT_EQ(kind, peer::AUDIO_BATCH);
      ASSERT_TRUE(emulator::ReadAll(fd, head, 2, peer::SEND_WAIT_MS));
      auto batch = emulator::DecodeBatchHead(head);
      ASSERT_TRUE(batch.has_value());
      body.resize(batch->frames * peer::FRAME_BYTES);
      samples.resize(batch->frames * SAMPLES);
      ASSERT_TRUE(emulator::ReadAll(fd, body.data(), body.size(), peer::SEND_WAIT_MS));
      ASSERT_TRUE(emulator::DecodeFrames(body, samples));
      reply.clear();
      for (std::size_t f = 0; f < batch->frames; ++f) {
        saw.frames.emplace_back(samples.begin() + f * SAMPLES, samples.begin() + (f + 1) * SAMPLES);
        reply.insert(reply.end(), SAMPLES, Marker(saw.frames.size() - 1));
      }
      if (answered++ == answers) break;
      message.clear();
      emulator::EncodeAudioBatch(false, reply, message);
      ASSERT_TRUE(emulator::SendAll(fd, message.data(), message.size(), peer::SEND_WAIT_MS));
    }
  }

  std::string Wav() const { return dir_ + "/call.wav"; }

  // Returns the right channel of the call's WAV (what the caller heard),
  // frame by frame.
  std::vector<std::vector<int16_t>> Heard() const {
    SF_INFO info{};
    SNDFILE* file = sf_open(Wav().c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << Wav();
    std::vector<std::vector<int16_t>> frames;
    if (file == nullptr) return frames;
    EXPECT_EQ(info.channels, 2);
    std::vector<int16_t> both(2 * SAMPLES);
    while (sf_readf_short(file, both.data(), SAMPLES) == static_cast<sf_count_t>(SAMPLES)) {
      auto& frame = frames.emplace_back(SAMPLES);
      for (std::size_t i = 0; i < SAMPLES; ++i) frame[i] = both[2 * i + 1];
    }
    sf_close(file);
    return frames;
  }

  bool Said(const std::string& text) const {
    return std::any_of(said_.begin(), said_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  std::string dir_;
  std::vector<std::string> said_;
};

bool Silent(const std::vector<int16_t>& frame) {
  return std::all_of(frame.begin(), frame.end(), [](int16_t s) { return s == 0; });
}

// At each pace the caller hears the far end's frames in order, each the
// line's round trip late: silence until the first answer can have come,
// then frame n - late at frame n, every sample of it, to the hang-up.
TEST_F(FaxLinkTest, TheCallerHearsEveryFrameInOrderOneRoundTripLate) {
  struct Case {
    Pace pace;
    std::size_t most_late_ms;  // the bound the pace promises
  };
  const Case kCases[] = {{Pace::LOCKSTEP, 200}, {Pace::REALTIME, 100}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pace == Pace::LOCKSTEP ? "lockstep" : "real time");
    said_.clear();
    emulator::FaxLineOptions line;
    line.pace = c.pace;
    FarEndSaw saw = Call(line);
    EXPECT_TRUE(saw.hung_up);
    std::size_t late = emulator::BatchingFor(c.pace).HeardLateFrames();
    EXPECT_GT(late, 0u);
    EXPECT_LE(late * 20, c.most_late_ms);
    auto heard = Heard();
    // 10 s to the watchdog, and the caller waits a while for the far end.
    ASSERT_GE(heard.size(), 500u);
    ASSERT_EQ(heard.size(), saw.frames.size());
    for (std::size_t n = 0; n < heard.size(); ++n) {
      std::vector<int16_t> expected(SAMPLES, n < late ? int16_t{0} : Marker(n - late));
      ASSERT_EQ(heard[n], expected) << "frame " << n;
    }
    EXPECT_TRUE(Said("the fax call took"));
    EXPECT_FALSE(Said("stopped answering"));
  }
}

// A cut line goes silent from its moment on, both ways, but stays up: the
// far end still gets every frame, in time, until the hang-up. Before the
// cut the caller's calling tone goes through.
TEST_F(FaxLinkTest, ACutLineCarriesSilenceToTheHangUp) {
  emulator::FaxLineOptions line;
  line.faults.cut_after_seconds = 2.0;
  FarEndSaw saw = Call(line);
  EXPECT_TRUE(saw.hung_up);
  ASSERT_GE(saw.frames.size(), 500u);
  const std::size_t cut = 2 * 50;
  EXPECT_TRUE(std::any_of(saw.frames.begin(), saw.frames.begin() + cut,
                          [](const auto& f) { return !Silent(f); }));
  for (std::size_t n = cut; n < saw.frames.size(); ++n) {
    ASSERT_TRUE(Silent(saw.frames[n])) << "frame " << n;
  }
}

// A far end that stops answering mid-call (its board gone) ends the call
// with a word in the report; the far end answered only what it did.
TEST_F(FaxLinkTest, AFarEndThatGoesAwayEndsTheCall) {
  struct Case {
    Pace pace;
    std::size_t answers;
  };
  const Case kCases[] = {{Pace::LOCKSTEP, 0}, {Pace::LOCKSTEP, 30}, {Pace::REALTIME, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answers);
    said_.clear();
    emulator::FaxLineOptions line;
    line.pace = c.pace;
    FarEndSaw saw = Call(line, c.answers);
    EXPECT_FALSE(saw.hung_up);
    EXPECT_TRUE(Said("the peer board stopped answering; hanging up the fax call"));
    EXPECT_TRUE(Said("the fax call took"));
  }
}

}  // namespace
}  // namespace qxfax::test
