// faxboard's command line: what each option sets, and what it refuses.
#include "emulator/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board/codes.h"
#include "board/results.h"

namespace qxfax::test {
namespace {

using emulator::EmulatorOptions;
using emulator::ParseOptions;
using emulator::ParseOutcome;

// Puts the program's name in front, as argv[0], so the tests list only the options. The pointers
// are collected after the insertion, which may move the strings, and stay valid through the call
// because args is a copy held here.
ParseOutcome Parse(std::vector<std::string> args, EmulatorOptions& options, std::string& message) {
  args.insert(args.begin(), "faxboard");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

// An empty command line must be enough to run: the board answers INIT as a good one, every code
// gets its answer and no dial fault is set.
TEST(OptionsTest, DefaultsServeAGoodBoardAtD000) {
  EmulatorOptions options;
  std::string message;
  ASSERT_EQ(Parse({}, options, message), ParseOutcome::RUN) << message;
  EXPECT_EQ(options.segment, 0xD000);
  EXPECT_EQ(options.board.faults.init_answer, board::GOOD_INIT);
  EXPECT_EQ(options.board.faults.dial_result, 0);
  EXPECT_EQ(options.board.baud, 0u);
  EXPECT_TRUE(options.board.faults.no_answer.none());
  // Left unset rather than filled with blanks, so the code that uses it can tell that no
  // identifier was asked for.
  EXPECT_FALSE(options.remote_id.has_value());
}

// All the faults are given on one command line, which also shows that the options don't disturb
// one another.
TEST(OptionsTest, EachFaultIsSetByItsOption) {
  EmulatorOptions options;
  std::string message;
  // The segment is hexadecimal without a prefix. The option --no-answer takes several values, up
  // to the next option, each either a code's name in small letters or its number.
  ASSERT_EQ(Parse({"--segment", "C800", "--init-answer", "bad-rom", "--dial-fault", "busy",
                   "--cut-after", "2", "--silent-after", "3", "--oversize-block", "2500",
                   "--no-answer", "pc_ack", "0x0f", "--baud", "115200", "--dial-seconds", "1.5",
                   "--number", "5552", "--remote-id", "FAR"},
                  options, message),
            ParseOutcome::RUN)
      << message;
  const auto& faults = options.board.faults;
  EXPECT_EQ(options.segment, 0xC800);
  EXPECT_EQ(faults.init_answer, board::BAD_ROM);
  EXPECT_EQ(faults.dial_result, board::RESULT_BUSY);
  EXPECT_EQ(faults.cut_after, 2u);
  EXPECT_EQ(faults.silent_after, 3u);
  EXPECT_EQ(faults.oversize_block, 2500);
  EXPECT_TRUE(faults.no_answer.test(board::PC_ACK));
  EXPECT_TRUE(faults.no_answer.test(board::EOT));
  // The count rules out further codes: with PC_ACK and EOT both set and only two in all, 0x0f must
  // have been taken as EOT.
  EXPECT_EQ(faults.no_answer.count(), 2u);
  EXPECT_EQ(options.board.baud, 115200u);
  EXPECT_DOUBLE_EQ(options.board.dial_seconds, 1.5);
  // The station identifier comes from the number when none is given.
  EXPECT_EQ(std::string(options.board.station_id.begin(), options.board.station_id.end()),
            "5552                ");
  // Checked with ASSERT because the next lines dereference it. The three letters are padded with
  // blanks to 20, as the station identifier is.
  ASSERT_TRUE(options.remote_id.has_value());
  EXPECT_EQ(std::string(options.remote_id->begin(), options.remote_id->end()),
            "FAR                 ");
}

// Both ends of the range are allowed, and fractions too. 3600.5 and -0.5, just outside it, are
// among the refused values further down.
TEST(OptionsTest, DiallingTakesAnyTimeFromNoneToAnHour) {
  for (const char* text : {"0", "0.25", "3600"}) {
    EmulatorOptions options;
    std::string message;
    ASSERT_EQ(Parse({"--dial-seconds", text}, options, message), ParseOutcome::RUN) << message;
    EXPECT_DOUBLE_EQ(options.board.dial_seconds, std::strtod(text, nullptr)) << text;
  }
}

// Each row names only some of the options, so the rest of the row also checks that the others keep
// their defaults: both files, fine, A4.
TEST(OptionsTest, ThePagesOfEachFaxAreChosenByTheirOptions) {
  struct Case {
    std::vector<std::string> args;
    bool tiff, png;
    pages::Resolution resolution;
    pages::Paper paper;
  };
  // The list may name the kinds in either order, as "png,tiff" shows, while "none" switches both
  // off.
  const Case kCases[] = {
      {{}, true, true, pages::Resolution::FINE, pages::Paper::A4},
      {{"--pages", "tiff"}, true, false, pages::Resolution::FINE, pages::Paper::A4},
      {{"--pages", "png,tiff", "--resolution", "normal"}, true, true, pages::Resolution::NORMAL,
       pages::Paper::A4},
      {{"--pages", "png", "--paper", "letter"}, false, true, pages::Resolution::FINE,
       pages::Paper::LETTER},
      {{"--pages", "none"}, false, false, pages::Resolution::FINE, pages::Paper::A4},
  };
  for (const auto& c : kCases) {
    EmulatorOptions options;
    std::string message;
    ASSERT_EQ(Parse(c.args, options, message), ParseOutcome::RUN) << message;
    EXPECT_EQ(options.pages.tiff, c.tiff) << message;
    EXPECT_EQ(options.pages.png, c.png);
    // Pages are wanted as soon as one of the two kinds is, so only the row with "none" expects
    // false here.
    EXPECT_EQ(options.pages.Wanted(), c.tiff || c.png);
    EXPECT_EQ(options.pages.resolution, c.resolution);
    EXPECT_EQ(options.pages.paper, c.paper);
  }
}

TEST(OptionsTest, MaxPagesBoundsEachFaxFromOneToTheLimit) {
  struct Case {
    std::vector<std::string> args;
    unsigned max_pages;
  };
  // The default and both ends of the range. The upper end is taken from the constant, so the case
  // follows it when the limit changes.
  const Case kCases[] = {
      {{}, pages::DEFAULT_MAX_PAGES},
      {{"--max-pages", "1"}, 1},
      {{"--max-pages", std::to_string(pages::MAX_PAGES_LIMIT)}, pages::MAX_PAGES_LIMIT},
  };
  for (const auto& c : kCases) {
    EmulatorOptions options;
    std::string message;
    ASSERT_EQ(Parse(c.args, options, message), ParseOutcome::RUN) << message;
    EXPECT_EQ(options.pages.max_pages, c.max_pages);
  }
  // A flag that takes no value: being on the command line is enough to set it.
  EmulatorOptions options;
  std::string message;
  ASSERT_EQ(Parse({"--background"}, options, message), ParseOutcome::RUN) << message;
  EXPECT_TRUE(options.background);
}

// "none" empties the optional, which is different from leaving the option out: without it the
// answer is GOOD_INIT.
TEST(OptionsTest, InitCanGoUnanswered) {
  EmulatorOptions options;
  std::string message;
  ASSERT_EQ(Parse({"--init-answer", "none"}, options, message), ParseOutcome::RUN);
  EXPECT_FALSE(options.board.faults.init_answer.has_value());
}

TEST(OptionsTest, BadValuesAreRefusedWithTheirReason) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The list of segments begins 8000, 8080, so it goes in steps of 0x80. d040 falls between d000
  // and d080; f000 lies on a step and is refused all the same. In "tiff," the comma leaves an
  // empty name, and "none" can't be joined with a kind. The identifier of 21 characters is one
  // over its width, and 1e999 is too large for a double.
  const Case kCases[] = {
      {{"--segment", "d040"}, "8000, 8080"},
      {{"--segment", "f000"}, "8000, 8080"},
      {{"--segment", "zz"}, "not a hexadecimal segment"},
      {{"--init-answer", "maybe"}, "--init-answer"},
      {{"--dial-fault", "fire"}, "--dial-fault"},
      {{"--oversize-block", "1960"}, "--oversize-block"},  // the buffer's own length is no oversize
      {{"--no-answer", "NOPE"}, "names no code"},
      {{"--no-answer", "256"}, "names no code"},
      {{"--station-id", "123456789012345678901"}, "at most 20"},
      {{"--number", "../../etc"}, "--number"},
      {{"--incoming", "/no/such/file"}, "--incoming"},
      {{"--baud", "-5"}, "--baud"},
      // nan passes a plain range check, and infinity makes no deadline.
      {{"--dial-seconds", "nan"}, "--dial-seconds"},
      {{"--dial-seconds", "inf"}, "--dial-seconds"},
      {{"--dial-seconds", "-inf"}, "--dial-seconds"},
      {{"--dial-seconds", "1e999"}, "--dial-seconds"},
      {{"--dial-seconds", "-0.5"}, "--dial-seconds"},
      {{"--dial-seconds", "3600.5"}, "--dial-seconds"},
      {{"--whatever"}, "--whatever"},
      {{"--pages", "pdf"}, "--pages: tiff,png, tiff, png or none"},
      {{"--pages", "tiff,"}, "--pages"},
      {{"--pages", "none,png"}, "--pages"},
      {{"--resolution", "superfine"}, "--resolution: superfine not in {fine,normal}"},
      {{"--paper", "legal"}, "--paper: legal not in {a4,letter}"},
      {{"--max-pages", "0"}, "--max-pages"},
      {{"--max-pages", std::to_string(pages::MAX_PAGES_LIMIT + 1)}, "--max-pages"},
      {{"--max-pages", "many"}, "--max-pages"},
  };
  // Every case starts from fresh options and an empty message, so the text found can't come from
  // an earlier one. Where a row gives only the option's name, the wording of the reason is left
  // open.
  for (const auto& c : kCases) {
    EmulatorOptions options;
    std::string message;
    EXPECT_EQ(Parse(c.args, options, message), ParseOutcome::BAD) << c.args[0];
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

// DONE is kept apart from RUN and BAD: the caller has a text to show and no board to start, yet
// nothing was wrong.
TEST(OptionsTest, HelpAndVersionAreAnsweredWithoutRunning) {
  for (const char* flag : {"--help", "--version"}) {
    EmulatorOptions options;
    std::string message;
    EXPECT_EQ(Parse({flag}, options, message), ParseOutcome::DONE);
    EXPECT_NE(message.find("faxboard"), std::string::npos);
  }
  // The help shows the names an option takes and its default, as they are
  // parsed.
  EmulatorOptions options;
  std::string help;
  ASSERT_EQ(Parse({"--help"}, options, help), ParseOutcome::DONE);
  // The default segment is shown in the form the option takes, hexadecimal without a prefix. The
  // names in braces have the same order as in the refusals for --resolution and --paper, so
  // changing that order changes both texts.
  for (const char* shown : {"--segment TEXT=d000", "--resolution TEXT:{fine,normal}=fine",
                            "--paper TEXT:{a4,letter}=a4"}) {
    EXPECT_NE(help.find(shown), std::string::npos) << shown << "\n" << help;
  }
}

}  // namespace
}  // namespace qxfax::test
