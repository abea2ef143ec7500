// The options of calls between boards: what each good value sets, and each
// refusal with the reason it gives.
#include "emulator/fax_line_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qxfax::test {
namespace {

using emulator::FaxLineOptions;
using emulator::FaxLineTexts;
using emulator::LineKind;
using emulator::Pace;

// Parses args as faxboard would; returns the refusal, empty when good.
std::string Parse(std::vector<std::string> args, FaxLineOptions& options) {
  CLI::App app("faxboard");
  FaxLineTexts texts;
  emulator::AddFaxLineOptions(app, options, texts);
  std::reverse(args.begin(), args.end());  // CLI11 takes them last first
  try {
    // The first of two stages: CLI11 fills options directly and leaves in texts the values that
    // need more reading. FinishFaxLineOptions then turns those into options, so it has to run
    // after this, and either stage can refuse.
    app.parse(args);
  } catch (const CLI::ParseError& refused) {
    // An empty message becomes "(refused)", because an empty return means the arguments were good
    // and a refusal without words would pass for success. The second stage below does the same.
    return std::string(refused.what()).empty() ? "(refused)" : refused.what();
  }
  std::string error;
  if (!emulator::FinishFaxLineOptions(texts, options, error)) return error.empty() ? "(refused)" : error;
  return "";
}

TEST(FaxLineOptionsTest, DefaultsAreAFaxLineInLockstepOfferingEverything) {
  FaxLineOptions options;
  // ASSERT stops the test here if parsing fails, since the checks below would then read options
  // that were only partly filled.
  ASSERT_EQ(Parse({}, options), "");
  EXPECT_EQ(options.kind, LineKind::FAX);
  EXPECT_EQ(options.pace, Pace::LOCKSTEP);
  EXPECT_EQ(options.t38_redundancy, 3u);
  EXPECT_TRUE(options.modems.v17 && options.modems.v29 && options.modems.v27ter);
  EXPECT_TRUE(options.ecm);
  EXPECT_TRUE(options.fine);
  EXPECT_EQ(options.max_call_seconds, 600u);
  // Noise and the cut are optionals, so no value means no such fault, which keeps it apart from a
  // real 0 such as noise at 0 dBm0.
  EXPECT_FALSE(options.faults.noise.has_value());
  EXPECT_EQ(options.faults.drop_rate, 0);
  EXPECT_FALSE(options.faults.cut_after_seconds.has_value());
  EXPECT_TRUE(options.wav_dir.empty());
  EXPECT_TRUE(options.inbox.empty());
}

TEST(FaxLineOptionsTest, EachGoodValueSetsItsOption) {
  struct Case {
    std::vector<std::string> args;
    // Each predicate looks at the options its arguments should change, and some also at a
    // neighbour that must stay as it was: --no-ecm has to leave fine on.
    std::function<bool(const FaxLineOptions&)> holds;
  };
  // Ranges are tried at both ends, such as 1 and 8 for the redundancy or 10 and 3600 for the
  // call's length, so an off-by-one bound would fail. The --modems cases show that the list
  // replaces the default set instead of adding to it: v29 alone turns v17 and v27ter off.
  const Case kCases[] = {
      {{"--line", "t38"}, [](const auto& o) { return o.kind == LineKind::T38; }},
      {{"--line", "bytes"}, [](const auto& o) { return o.kind == LineKind::BYTES; }},
      {{"--pace", "realtime"}, [](const auto& o) { return o.pace == Pace::REALTIME; }},
      {{"--t38-redundancy", "1"}, [](const auto& o) { return o.t38_redundancy == 1; }},
      {{"--t38-redundancy", "8"}, [](const auto& o) { return o.t38_redundancy == 8; }},
      {{"--modems", "v29"},
       [](const auto& o) { return !o.modems.v17 && o.modems.v29 && !o.modems.v27ter; }},
      {{"--modems", "v27ter,v17"},
       [](const auto& o) { return o.modems.v17 && !o.modems.v29 && o.modems.v27ter; }},
      {{"--no-ecm"}, [](const auto& o) { return !o.ecm && o.fine; }},
      {{"--no-fine"}, [](const auto& o) { return o.ecm && !o.fine; }},
      {{"--max-call-seconds", "10"}, [](const auto& o) { return o.max_call_seconds == 10; }},
      {{"--max-call-seconds", "3600"}, [](const auto& o) { return o.max_call_seconds == 3600; }},
      {{"--line-noise", "-30"},
       [](const auto& o) {
         // With no @ part the noise runs from 0 to beyond 1e8 seconds, over three years, so it
         // covers the longest call allowed, 3600 s.
         return o.faults.noise && o.faults.noise->level_dbm0 == -30 &&
                o.faults.noise->from_seconds == 0 && o.faults.noise->to_seconds > 1e8;
       }},
      {{"--line-noise", "-15@20-40.5"},
       [](const auto& o) {
         // The first minus is the level's sign and the one after 20 parts the two times: -15 dBm0
         // from 20 s to 40.5 s. These values are exact in binary, so == is sound.
         return o.faults.noise && o.faults.noise->level_dbm0 == -15 &&
                o.faults.noise->from_seconds == 20 && o.faults.noise->to_seconds == 40.5;
       }},
      {{"--line-noise", "0@0-1"}, [](const auto& o) { return o.faults.noise->level_dbm0 == 0; }},
      {{"--line-noise", "-80"}, [](const auto& o) { return o.faults.noise->level_dbm0 == -80; }},
      {{"--drop-frames", "0.05"}, [](const auto& o) { return o.faults.drop_rate == 0.05; }},
      {{"--drop-frames", "1"}, [](const auto& o) { return o.faults.drop_rate == 1; }},
      {{"--cut-line-after", "25"},
       [](const auto& o) { return o.faults.cut_after_seconds == 25.0; }},
      {{"--line-seed", "77"}, [](const auto& o) { return o.faults.seed == 77u; }},
      {{"--wav", "/tmp/calls"}, [](const auto& o) { return o.wav_dir == "/tmp/calls"; }},
      {{"--inbox", "/tmp/in"}, [](const auto& o) { return o.inbox == "/tmp/in"; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Fresh options for each case, so that a value set by one cannot satisfy the next.
    FaxLineOptions options;
    ASSERT_EQ(Parse(c.args, options), "");
    EXPECT_TRUE(c.holds(options));
  }
}

TEST(FaxLineOptionsTest, EachBadValueIsRefusedSayingWhy) {
  struct Case {
    std::vector<std::string> args;
    // Where this is just an option's name, the rest of the wording is left free; where it ends in
    // "not ...", the refusal must also quote the value as it was typed.
    const char* reason;  // a piece of the refusal
  };
  // Numbers sit just outside their ranges, such as 0 and 9 for a redundancy of 1 to 8. A burst
  // must end after it starts, so 5-5 is refused as well as 9-3. nan needs its own case because it
  // compares false with both bounds, so a test for "below or above" would let it through. Modem
  // names are matched by case, and a leading or trailing comma counts as an empty name.
  const Case kCases[] = {
      {{"--line", "telepathy"}, "--line"},
      {{"--pace", "fast"}, "--pace"},
      {{"--t38-redundancy", "0"}, "--t38-redundancy"},
      {{"--t38-redundancy", "9"}, "--t38-redundancy"},
      {{"--modems", "v34"}, "--modems: v17, v29 or v27ter, by comma, not v34"},
      {{"--modems", ""}, "--modems: v17, v29 or v27ter, by comma, not "},
      {{"--modems", "v17,"}, "not v17,"},
      {{"--modems", ",v29"}, "not ,v29"},
      {{"--modems", "V17"}, "not V17"},
      {{"--max-call-seconds", "9"}, "--max-call-seconds"},
      {{"--max-call-seconds", "3601"}, "--max-call-seconds"},
      {{"--line-noise", "loud"}, "--line-noise: a level in dBm0 (-80 to 0)"},
      {{"--line-noise", "1"}, "not 1"},
      {{"--line-noise", "-81"}, "not -81"},
      {{"--line-noise", "nan"}, "not nan"},
      {{"--line-noise", "-20@"}, "with @FROM-TO in seconds for a burst, not -20@"},
      {{"--line-noise", "-20@5"}, "not -20@5"},
      {{"--line-noise", "-20@5-5"}, "not -20@5-5"},
      {{"--line-noise", "-20@9-3"}, "not -20@9-3"},
      {{"--line-noise", "-20@-1-3"}, "not -20@-1-3"},
      {{"--line-noise", "-20@1-x"}, "not -20@1-x"},
      {{"--line-noise", "@1-2"}, "not @1-2"},
      {{"--drop-frames", "1.5"}, "--drop-frames"},
      {{"--drop-frames", "-0.1"}, "--drop-frames"},
      {{"--cut-line-after", "-1"}, "--cut-line-after"},
      {{"--cut-line-after", "4000"}, "--cut-line-after"},
      {{"--line-seed", "many"}, "--line-seed"},
      {{"--no-ecm=maybe"}, "--no-ecm"},
      {{"--no-fine=often"}, "--no-fine"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    FaxLineOptions options;
    std::string refusal = Parse(c.args, options);
    // Also fails when the value was accepted, as an empty refusal contains none of the reasons.
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
  }
}

// What a board offers reaches its end of T.30, and its identifier goes
// without the blanks that pad it to 20.
TEST(FaxLineOptionsTest, TheOptionsMakeTheCallsSettings) {
  FaxLineOptions options;
  // Every value here differs from its default, 90 against 600 and 2 against 3 for instance, so a
  // setting that was not carried over would show.
  ASSERT_EQ(Parse({"--modems", "v27ter", "--no-ecm", "--no-fine", "--max-call-seconds", "90",
                   "--t38-redundancy", "2"},
                  options),
            "");
  // The identifier is 7 characters and 13 blanks; only the blanks at the end go, and the one
  // inside "BOARD B" stays.
  auto settings = emulator::CallSettingsFor(options, t30::Role::ANSWERER, "BOARD B             ");
  EXPECT_EQ(settings.role, t30::Role::ANSWERER);
  EXPECT_EQ(settings.ident, "BOARD B");
  EXPECT_FALSE(settings.modems.v17 || settings.modems.v29);
  EXPECT_TRUE(settings.modems.v27ter);
  EXPECT_FALSE(settings.ecm);
  EXPECT_FALSE(settings.fine);
  EXPECT_EQ(settings.max_call_seconds, 90u);
  EXPECT_EQ(settings.t38_redundancy, 2u);
  // An identifier of blanks alone must come out empty, the edge where trimming finds no last
  // character to stop at.
  EXPECT_EQ(emulator::CallSettingsFor(options, t30::Role::CALLER, "                    ").ident, "");
}

}  // namespace
}  // namespace qxfax::test
