// Pages out as several documents, one added while the call runs; pages in
// refused for their length; the call's audio as a WAV file.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>

#include "t30/audio_line.h"
#include "t30/fax_call.h"
#include "t30/wav_writer.h"
#include "tests/t30/call_fixture.h"

namespace qxfax::test {
namespace {

using t30::AudioCall;
using t30::AudioLine;
using t30::Completion;

class DocumentsTest : public CallTest {
 protected:
  // Runs a call to its end (at most 10 minutes); after_phase_b runs once,
  // when the caller has reported phase B.
  void Call(const t30::CallSettings& caller_settings, const t30::CallSettings& answerer_settings,
            const std::function<void(AudioCall&)>& after_phase_b = nullptr,
            t30::WavWriter* wav = nullptr) {
    std::string error;
    caller_ = AudioCall::Create(caller_settings, caller_reports_.Observer(), error);
    ASSERT_TRUE(caller_) << error;
    answerer_ = AudioCall::Create(answerer_settings, answerer_reports_.Observer(), error);
    ASSERT_TRUE(answerer_) << error;
    line_.Record(wav);
    bool hooked = false;
    while (!(caller_->Done() && answerer_->Done()) && line_.Seconds() < 600) {
      line_.Step(*caller_, *answerer_);
      if (after_phase_b && !hooked && !caller_reports_.phase_b.empty()) {
        hooked = true;
        after_phase_b(*caller_);
      }
    }
    ASSERT_TRUE(caller_->Done() && answerer_->Done());
  }

  Reports caller_reports_, answerer_reports_;
  std::unique_ptr<AudioCall> caller_, answerer_;
  AudioLine line_;
};

TEST_F(DocumentsTest, SinglePageFilesGoAsDocumentsOfOneCall) {
  std::vector<FaxPage> first = ReadTiffPages(MakeDocument("one.tif", 1));
  std::vector<FaxPage> second = ReadTiffPages(MakeDocument("two.tif", 2));
  Call(Caller({Path("one.tif"), Path("one.tif")}), Answerer(), [&](AudioCall& caller) {
    // Given while page 1 is on its way: it follows as a third document.
    caller.AddDocument(Path("two.tif"));
  });
  EXPECT_EQ(caller_->End()->code, Completion::OK) << caller_->End()->text;
  EXPECT_EQ(answerer_->End()->code, Completion::OK) << answerer_->End()->text;
  ExpectSamePages({first[0], first[0], second[0], second[1]}, answerer_reports_.pages);
  // Each document has a phase B of its own.
  EXPECT_EQ(caller_reports_.phase_b.size(), 3u);
}

TEST_F(DocumentsTest, AShortPageIsConfirmedButNotTaken) {
  std::string document = MakeDocument("doc.tif", 2);
  t30::CallSettings answerer = Answerer();
  answerer.min_page_rows = 2288;  // one more than an A4 page at fine
  Call(Caller({document}), answerer);
  EXPECT_EQ(answerer_->End()->code, Completion::OK);
  EXPECT_EQ(answerer_->End()->pages, 0u);
  EXPECT_EQ(answerer_->End()->short_pages, 2u);
  EXPECT_TRUE(answerer_reports_.pages.empty());
  answerer_.reset();
  EXPECT_TRUE(std::filesystem::is_empty(Path("in")));
}

TEST_F(DocumentsTest, TheWavHasBothSidesAt8000HzForEveryFrame) {
  std::string error;
  {
    auto wav = t30::WavWriter::Open(Path("call.wav"), error);
    ASSERT_TRUE(wav) << error;
    Call(Caller({MakeDocument("doc.tif", 1)}), Answerer(), nullptr, wav.get());
    EXPECT_EQ(wav->Frames(), static_cast<uint64_t>(line_.Seconds() * t30::SAMPLES_PER_SECOND));
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(Path("call.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 8000);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(line_.Seconds() * t30::SAMPLES_PER_SECOND));
  // The caller speaks first (CNG) on the left; the answerer's CED on the right.
  std::vector<short> samples(2 * info.frames);
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  auto loudest = [&](int channel) {
    int most = 0;
    for (std::size_t i = channel; i < samples.size(); i += 2) most = std::max(most, std::abs(samples[i]));
    return most;
  };
  EXPECT_GT(loudest(0), 1000);
  EXPECT_GT(loudest(1), 1000);
}

}  // namespace
}  // namespace qxfax::test
