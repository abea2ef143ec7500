// faxboard's --relay given once or more: each window's link and number, and
// what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/options.h"

namespace qxfax::emulator {
namespace {

// ParseOptions gets the arguments as main would, with the program's name first. The name goes in
// before the pointers are gathered, because inserting moves the strings they point into; args then
// lives until the call is over.
ParseOutcome Parse(std::vector<std::string> args, EmulatorOptions& options, std::string& message) {
  args.insert(args.begin(), "faxboard");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

// One command line and what must come of it: either the links in their order or, with links left
// empty, a refusal whose message contains said.
struct LinksCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<RelayLink> links;  // empty: refused
  const char* said;              // in the message when refused
};

// --number speaks for the first window, while ",number=" after a link speaks for that link alone.
// So "--relay A --number 201 --relay B,number=202" gives A 201 and B 202. Any further link has to
// name its own number, and neither a number nor a link may come twice. Only a single link may go
// without a number, which is then empty.
const LinksCase kLinksCases[] = {
    {"OneLinkKeepsTheBoardsNumber",
     {"--relay", "tcp:localhost:5100", "--number", "201"},
     {{"tcp:localhost:5100", "201"}},
     ""},
    {"OneLinkWithoutANumberTakesNoCalls",
     {"--relay", "/dev/ttyS0"},
     {{"/dev/ttyS0", ""}},
     ""},
    {"OneLinkNamesItsOwnNumber",
     {"--relay", "/dev/ttyUSB0,number=77"},
     {{"/dev/ttyUSB0", "77"}},
     ""},
    {"TwoLinksEachWithItsNumber",
     {"--relay", "tcp:localhost:5100", "--number", "201", "--relay",
      "tcp:localhost:5101,number=202"},
     {{"tcp:localhost:5100", "201"}, {"tcp:localhost:5101", "202"}},
     ""},
    {"ThreeLinksInTheOrderGiven",
     {"--relay", "tcp:a:1,number=1", "--relay", "tcp:b:2,number=2", "--relay",
      "/dev/ttyS1,number=3"},
     {{"tcp:a:1", "1"}, {"tcp:b:2", "2"}, {"/dev/ttyS1", "3"}},
     ""},
    {"ADuplicateNumber",
     {"--relay", "tcp:localhost:5100", "--number", "201", "--relay",
      "tcp:localhost:5101,number=201"},
     {},
     "201 is the number of another window"},
    {"TheSameLinkTwice",
     {"--relay", "/dev/ttyS0,number=1", "--relay", "/dev/ttyS0,number=2"},
     {},
     "/dev/ttyS0 is the link of another window"},
    {"ASecondLinkWithoutANumber",
     {"--relay", "tcp:localhost:5100", "--number", "201", "--relay", "tcp:localhost:5101"},
     {},
     "needs its own number"},
    {"ASecondLinkWhenTheFirstHasNoNumber",
     {"--relay", "tcp:localhost:5100", "--relay", "tcp:localhost:5101"},
     {},
     "needs its own number"},
    {"ANumberThatNamesNoPeer",
     {"--relay", "tcp:localhost:5100,number=../x"},
     {},
     "the number is 1 to 40"},
    {"AnEmptyNumber", {"--relay", "tcp:localhost:5100,number="}, {}, "the number is 1 to 40"},
    {"NoLinkBeforeTheNumber", {"--relay", ",number=5"}, {}, "tcp:HOST:PORT or a serial device"},
    {"SomethingElseAfterAComma",
     {"--relay", "tcp:localhost:5100,speed=9600"},
     {},
     "tcp:HOST:PORT or a serial device"},
    {"TheFirstWindowsNumberTwice",
     {"--relay", "tcp:localhost:5100,number=5", "--number", "6"},
     {},
     "the first window's number is the board's --number 6"},
};

class RelayLinksOptions : public testing::TestWithParam<LinksCase> {};

TEST_P(RelayLinksOptions, EachWindowGetsItsLinkAndNumberOrTheMistakeIsNamed) {
  const LinksCase& c = GetParam();
  EmulatorOptions options;
  std::string message;
  ParseOutcome outcome = Parse(c.args, options, message);
  // A refused case ends here: with no links expected there is nothing further to compare. The
  // message is searched for a part of its text, so its other wording may change.
  if (c.links.empty()) {
    ASSERT_EQ(outcome, ParseOutcome::BAD);
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    return;
  }
  ASSERT_EQ(outcome, ParseOutcome::RUN) << message;
  // An assertion and not an expectation: the loop below indexes both lists by the same count.
  ASSERT_EQ(options.relays.size(), c.links.size());
  for (std::size_t i = 0; i < c.links.size(); ++i) {
    EXPECT_EQ(options.relays[i].setting, c.links[i].setting) << i;
    EXPECT_EQ(options.relays[i].number, c.links[i].number) << i;
  }
  // The first window is the board's own: its link and number.
  EXPECT_EQ(options.relay, c.links[0].setting);
  // This holds wherever the number was given: with only "/dev/ttyUSB0,number=77" and no --number,
  // the board's number is 77 too.
  EXPECT_EQ(options.number, c.links[0].number);
}

// gtest names each case by its name, not by its bytes.
void PrintTo(const LinksCase& c, std::ostream* out) { *out << c.name; }

// The cases run under the name Relay/RelayLinksOptions, which keeps them apart from the plain test
// of RelayLinksOptions below.
INSTANTIATE_TEST_SUITE_P(Relay, RelayLinksOptions, testing::ValuesIn(kLinksCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No --number is given here, so the 5 from the link's own setting has to reach the board's
// station_id as well, in the form MakeStationId gives it.
TEST(RelayLinksOptions, TheFirstWindowsOwnNumberIsItsIdentifier) {
  EmulatorOptions options;
  std::string message;
  ASSERT_EQ(Parse({"--relay", "tcp:localhost:5100,number=5"}, options, message),
            ParseOutcome::RUN)
      << message;
  EXPECT_EQ(options.board.station_id, MakeStationId("5"));
}

}  // namespace
}  // namespace qxfax::emulator
