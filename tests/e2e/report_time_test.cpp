// faxboard's report lines with and without the time they were said, and the
// time's form: ISO 8601 in UTC, to the millisecond.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>

#include "emulator/report_time.h"
#include "tests/e2e/end_to_end.h"

namespace qxfax::test {
namespace {

TEST(ReportTime, IsIso8601InUtcToTheMillisecond) {
  using std::chrono::milliseconds;
  struct Case {
    long long millis;  // since 1970-01-01T00:00:00Z
    const char* says;
  };
  // The -1 row makes the conversion round down, not toward zero: one millisecond before 1970 is
  // second 59 with .999, not second 0 with a negative fraction. The 1709251199999 row is the last
  // millisecond of a leap day, so rounding up would show as March.
  const Case kCases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1798189503042, "2026-12-25T09:05:03.042Z"},
      {1709251199999, "2024-02-29T23:59:59.999Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {4102444800000, "2100-01-01T00:00:00.000Z"},
  };
  for (const auto& c : kCases) {
    std::chrono::system_clock::time_point when{milliseconds(c.millis)};
    EXPECT_EQ(emulator::IsoTime(when), c.says) << c.millis;
  }
}

TEST_F(EndToEnd, ReportLinesCarryTheTimeWhenAsked) {
  struct Case {
    std::vector<std::string> args;
    // Matched against the whole line, so the two forms without a time also fail if one is put in
    // front.
    const char* line;  // what every report line matches
  };
  const Case kCases[] = {
      {{}, "faxboard d000: .*"},
      {{"--report-time", "none"}, "faxboard d000: .*"},
      {{"--report-time", "iso"},
       "20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}Z "
       "faxboard d000: .*"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(default)" : c.args[1]);
    // Each case gets an image name of its own, memory1 to memory3, which the board and faxcmd must
    // share to meet.
    std::string image = "memory" + std::to_string(++n);
    // Every board of the test reports into one file: only this one's lines.
    const std::size_t before = BoardLog().size();
    Process* board = StartBoard(c.args, image);
    ASSERT_TRUE(board);
    WriteFile("letter.txt", Noise(100, 5));
    Faxcmd({"5552", "letter.txt"}, "", image);
    // The board is stopped before its log is read, so what it reports up to its end is checked
    // too.
    StopBoard(*board);
    std::istringstream lines(BoardLog().substr(before));
    std::string line;
    int count = 0;
    const std::regex form(c.line);
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_TRUE(std::regex_match(line, form)) << line;
    }
    // Without a count, a board that reported nothing would pass, as the loop would have no line to
    // check.
    EXPECT_GT(count, 3) << BoardLog();
  }
}

TEST_F(EndToEnd, AReportTimeOfNoKnownFormIsRefused) {
  // "ISO" shows that case matters; "" is passed as an argument of its own, an empty value and not
  // a missing one.
  for (const char* form : {"utc", "ISO", ""}) {
    Process run({{FAXBOARD_PATH, "--report-time", form, "--memory", dir_ + "/memory"},
                 {},
                 dir_,
                 dir_ + "/refused.err"});
    EXPECT_EQ(run.ReadAll(), "") << form;
    EXPECT_EQ(run.Wait(), 2) << form;
    // The refusal must come before the memory image is made, so a mistyped option leaves no file
    // behind.
    EXPECT_FALSE(Exists("memory")) << form;
  }
}

}  // namespace
}  // namespace qxfax::test
