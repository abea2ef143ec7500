// Calls over modem audio on the in-process line: the pages that arrive and
// what was agreed, then far ends and line faults and the codes they end in.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <filesystem>

#include "t30/audio_line.h"
#include "t30/fax_call.h"
#include "tests/t30/call_fixture.h"

namespace qxfax::test {
namespace {

using t30::AudioCall;
using t30::AudioLine;
using t30::CallSettings;
using t30::Completion;

// Two ends on one line, with what each reported.
struct AudioPair {
  Reports caller_reports, answerer_reports;
  std::unique_ptr<AudioCall> caller, answerer;

  AudioPair(const CallSettings& caller_settings, const CallSettings& answerer_settings) {
    std::string error;
    caller = AudioCall::Create(caller_settings, caller_reports.Observer(), error);
    EXPECT_TRUE(caller) << error;
    answerer = AudioCall::Create(answerer_settings, answerer_reports.Observer(), error);
    EXPECT_TRUE(answerer) << error;
  }
  // Runs the call to its end on line (at most 10 minutes of line audio).
  void Run(AudioLine& line) {
    ASSERT_TRUE(caller && answerer);
    line.Run(*caller, *answerer, 600);
    ASSERT_TRUE(caller->Done() && answerer->Done()) << "the call did not end";
  }
  Completion CallerCode() const { return caller->End()->code; }
  Completion AnswererCode() const { return answerer->End()->code; }
};

class AudioCallTest : public CallTest {};

TEST_F(AudioCallTest, TwoPagesArriveAsSentWithTheIdentsAndTheBestModem) {
  std::string document = MakeDocument("doc.tif", 2);
  AudioPair call(Caller({document}), Answerer());
  AudioLine line;
  call.Run(line);

  EXPECT_EQ(call.CallerCode(), Completion::OK) << call.caller->End()->text;
  EXPECT_EQ(call.AnswererCode(), Completion::OK) << call.answerer->End()->text;
  ExpectSamePages(ReadTiffPages(document), call.answerer_reports.pages);
  EXPECT_EQ(call.caller_reports.pages.size(), 2u);
  EXPECT_EQ(call.caller->End()->pages, 2u);
  EXPECT_EQ(call.answerer->End()->pages, 2u);
  for (const Reports* reports : {&call.caller_reports, &call.answerer_reports}) {
    ASSERT_EQ(reports->ends.size(), 1u);
    ASSERT_FALSE(reports->phase_b.empty());
    const t30::PhaseB& agreed = reports->phase_b.front();
    EXPECT_EQ(agreed.modem, t30::Modem::V17);
    EXPECT_EQ(agreed.bit_rate, 14400u);
    EXPECT_TRUE(agreed.ecm);
    EXPECT_EQ(agreed.compression, t30::Compression::T6);
    EXPECT_EQ(agreed.resolution, t30::Resolution::FINE);
  }
  EXPECT_EQ(call.caller_reports.phase_b.front().far_ident, "ANSWERER 2");
  EXPECT_EQ(call.answerer_reports.phase_b.front().far_ident, "CALLER 1");
  for (const t30::PageReport& page : call.answerer_reports.pages) {
    EXPECT_EQ(page.width, 1728u);
    EXPECT_GT(page.bytes, 0u);
    EXPECT_EQ(page.bad_rows, 0u);
  }
  // Each page says who sent it where fax software looks for the sender.
  for (const char* name : {"page-001.tif", "page-002.tif"}) {
    TIFF* page = TIFFOpen(Path("in/" + std::string(name)).c_str(), "r");
    ASSERT_NE(page, nullptr) << name;
    const char* sender = nullptr;
    EXPECT_EQ(TIFFGetField(page, TIFFTAG_IMAGEDESCRIPTION, &sender), 1) << name;
    EXPECT_STREQ(sender, "CALLER 1") << name;
    TIFFClose(page);
  }
  // Nothing but the pages is left in the folder once the call is gone.
  call.answerer.reset();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("in")))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page-001.tif", "page-002.tif"}));
}

// A far end or a line, and how the call ends on each side. The seconds
// come from the clean call: phase B is over by 7 s, page 1 is confirmed at
// 18.7 s and page 2 at 33 s.
struct FaultCase {
  const char* name;
  t30::LineFaults faults;
  void (*far_end)(CallSettings&);
  Completion caller_code;
  unsigned pages;             // confirmed and handed over, on both sides
  unsigned bit_rate;          // agreed at the last phase B; 0: none
  t30::Compression compression;
};

t30::LineFaults Cut(double seconds) {
  t30::LineFaults faults;
  faults.cut_after_seconds = seconds;
  return faults;
}
t30::LineFaults Burst(float level_dbm0, double from, double to) {
  t30::LineFaults faults;
  faults.noise = t30::LineNoise{level_dbm0, from, to};
  return faults;
}
t30::LineFaults Drops(double rate) {
  t30::LineFaults faults;
  faults.drop_rate = rate;
  return faults;
}
void AsIs(CallSettings&) {}
void NoFine(CallSettings& far) { far.fine = false; }
void V27terOnly(CallSettings& far) { far.modems = {true, false, false}; }
void NoEcm(CallSettings& far) { far.ecm = false; }

const FaultCase FAULT_CASES[] = {
    {"cut in phase B", Cut(5), AsIs, Completion::TX_PHBDEAD, 0, 0, t30::Compression::NONE},
    {"cut in page 1", Cut(14), AsIs, Completion::TX_PHDDEAD, 0, 14400, t30::Compression::T6},
    {"cut in page 2", Cut(25), AsIs, Completion::TX_PHDDEAD, 1, 14400, t30::Compression::T6},
    {"answerer without fine", {}, NoFine, Completion::NORESSUPPORT, 0, 0, t30::Compression::NONE},
    {"V.27ter-only answerer", {}, V27terOnly, Completion::OK, 2, 4800, t30::Compression::T6},
    {"answerer without ECM", {}, NoEcm, Completion::OK, 2, 14400, t30::Compression::T4_2D},
    // ECM sends again what the noise spoiled: later, but whole.
    {"12 s of noise in page 1, ECM", Burst(-20, 14, 26), AsIs, Completion::OK, 2, 14400,
     t30::Compression::T6},
    {"0.1 % of frames lost, ECM", Drops(0.001), AsIs, Completion::OK, 2, 14400,
     t30::Compression::T6},
    {"1 % of frames lost", Drops(0.01), AsIs, Completion::TX_PHBDEAD, 0, 0,
     t30::Compression::NONE},
    {"2 % of frames lost", Drops(0.02), AsIs, Completion::TX_PHBDEAD, 0, 0,
     t30::Compression::NONE},
};

TEST_F(AudioCallTest, FarEndsAndLineFaultsEndInTheirCodes) {
  std::string document = MakeDocument("doc.tif", 2);
  std::vector<FaxPage> sent = ReadTiffPages(document);
  for (const FaultCase& c : FAULT_CASES) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Path("in"));
    std::filesystem::create_directory(Path("in"));
    CallSettings far = Answerer();
    c.far_end(far);
    AudioPair call(Caller({document}), far);
    AudioLine line(c.faults);
    call.Run(line);
    EXPECT_EQ(call.CallerCode(), c.caller_code) << call.caller->End()->text;
    if (c.caller_code == Completion::OK) {
      EXPECT_EQ(call.AnswererCode(), Completion::OK) << call.answerer->End()->text;
    } else {
      EXPECT_NE(call.AnswererCode(), Completion::OK);
    }
    EXPECT_EQ(call.caller->End()->pages, c.pages);
    EXPECT_EQ(call.answerer->End()->pages, c.pages);
    // Exactly the confirmed pages were handed over, each as it was sent.
    ExpectSamePages({sent.begin(), sent.begin() + c.pages}, call.answerer_reports.pages);
    const auto& agreed = call.caller_reports.phase_b;
    EXPECT_EQ(agreed.empty() ? 0u : agreed.back().bit_rate, c.bit_rate);
    if (!agreed.empty()) {
      EXPECT_EQ(agreed.back().compression, c.compression);
      EXPECT_EQ(agreed.back().modem, c.bit_rate == 4800 ? t30::Modem::V27TER : t30::Modem::V17);
    }
    EXPECT_FALSE(call.caller->End()->watchdog);
  }
}

TEST_F(AudioCallTest, TheWatchdogEndsACallOnASilentLineWithinItsBound) {
  std::string document = MakeDocument("doc.tif", 1);
  CallSettings caller = Caller({document});
  caller.max_call_seconds = 10;  // T.30's own T1 would wait 35 s
  CallSettings answerer = Answerer();
  answerer.max_call_seconds = 10;
  AudioPair call(caller, answerer);
  AudioLine line(Cut(0));
  call.Run(line);
  for (AudioCall* end : {call.caller.get(), call.answerer.get()}) {
    EXPECT_TRUE(end->End()->watchdog);
    EXPECT_EQ(end->End()->code, Completion::CALLDROPPED) << end->End()->text;
    EXPECT_DOUBLE_EQ(end->End()->line_seconds, 10.0);
  }
  EXPECT_EQ(call.caller_reports.ends.size(), 1u);
  EXPECT_DOUBLE_EQ(line.Seconds(), 10.0);
}

}  // namespace
}  // namespace qxfax::test
