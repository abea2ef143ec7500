// The soak's command line: the numbers it takes and the mistakes it names,
// where it once ran no jobs for "--jobs x" and passed over a last option
// that had no value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/soak/soak_options.h"

namespace qxfax::soak {
namespace {

using tools::Parsed;

// Returns what args (after the program's name) came to, with the options
// and the message.
Parsed Parse(std::vector<const char*> args, Options& options, std::string& message) {
  // The parser expects the program's name in front, as in argv, so the cases can leave it out.
  // args is a copy, and the caller's list stays as it was.
  args.insert(args.begin(), "qxfax_soak");
  // The command line is built around options, and parsing it fills them in, so options must
  // outlive command_line.
  std::unique_ptr<CLI::App> command_line = SoakCommandLine(options);
  return tools::ParseCommandLine(*command_line, static_cast<int>(args.size()), args.data(),
                                 "qxfax_soak", message);
}

TEST(SoakOptionsTest, TakesEveryValue) {
  Options options;
  std::string message;
  // The seed is the largest 32-bit unsigned value, 2^32 - 1; NamesEachMistake tries the next one
  // up. 2.5 has an exact binary form, so comparing it with EXPECT_EQ is sound.
  ASSERT_EQ(Parse({"demokit", "--minutes", "2.5", "--runs", "40", "--jobs", "6", "--seed",
                   "4294967295", "--program", "/bin/sh"},
                  options, message),
            Parsed::GO_ON)
      << message;
  EXPECT_EQ(options.which, "demokit");
  EXPECT_EQ(options.minutes, 2.5);
  EXPECT_EQ(options.runs, 40u);
  EXPECT_EQ(options.jobs, 6);
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_EQ(options.program, "/bin/sh");
}

TEST(SoakOptionsTest, LeavesTheDefaultsWhereNothingIsGiven) {
  Options options;
  std::string message;
  ASSERT_EQ(Parse({"faxcmd"}, options, message), Parsed::GO_ON) << message;
  // Compared with a fresh Options rather than with written-out numbers, so a changed default does
  // not break the test, but a parser that overwrites one does.
  const Options defaults;
  EXPECT_EQ(options.which, "faxcmd");
  EXPECT_EQ(options.minutes, defaults.minutes);
  EXPECT_EQ(options.runs, defaults.runs);
  EXPECT_EQ(options.jobs, defaults.jobs);
  EXPECT_EQ(options.seed, defaults.seed);
  EXPECT_EQ(options.program, "");
}

TEST(SoakOptionsTest, NamesEachMistake) {
  struct Case {
    std::vector<const char*> args;
    const char* named;  // what the message names
  };
  // The cases cover values that are no number, fractions and numbers out of range, an option left
  // without its value at the end, unknown options, and a program that is missing, not known or
  // given twice. For a missing value the message must name the option, and for a path that does
  // not exist the path itself.
  const Case cases[] = {
      {{"faxcmd", "--jobs", "x"}, "--jobs"},
      {{"faxcmd", "--jobs", "0"}, "--jobs"},
      {{"faxcmd", "--jobs", "2.5"}, "--jobs"},
      {{"faxcmd", "--runs", "many"}, "--runs"},
      {{"faxcmd", "--runs", "-3"}, "--runs"},
      {{"faxcmd", "--minutes", "-1"}, "--minutes"},
      {{"faxcmd", "--minutes", "soon"}, "--minutes"},
      {{"faxcmd", "--seed", "4294967296"}, "--seed"},
      {{"faxcmd", "--seed", "-1"}, "--seed"},
      {{"faxcmd", "--jobs"}, "--jobs"},
      {{"faxcmd", "--minutes", "1", "--seed"}, "--seed"},
      {{"faxcmd", "--program"}, "--program"},
      {{"faxcmd", "--program", "/no/such/program"}, "/no/such/program"},
      {{"faxcmd", "--jobz", "3"}, "--jobz: unknown option"},
      {{"faxcmd", "-j", "3"}, "-j: unknown option"},
      {{"faxboard"}, "faxboard"},
      {{}, "PROGRAM"},
      {{"faxcmd", "demokit"}, "demokit"},
  };
  for (const Case& c : cases) {
    // The arguments are joined for the trace, so a failure shows which command line it came from;
    // the EXPECTs let the remaining cases run.
    std::string shown;
    for (const char* arg : c.args) shown += std::string(" ") + arg;
    SCOPED_TRACE(shown);
    Options options;
    std::string message;
    EXPECT_EQ(Parse(c.args, options, message), Parsed::BAD);
    // rfind with position 0 can match only at the very start, so this demands that the message
    // begin with the program's name.
    EXPECT_EQ(message.rfind("qxfax_soak: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
  }
}

TEST(SoakOptionsTest, AnswersHelp) {
  Options options;
  std::string message;
  // Help has an outcome of its own, neither GO_ON nor BAD, so a caller can end without running and
  // without reporting a mistake. The help text comes back through message.
  EXPECT_EQ(Parse({"--help"}, options, message), Parsed::DONE);
  EXPECT_NE(message.find("--jobs"), std::string::npos) << message;
}

}  // namespace
}  // namespace qxfax::soak
