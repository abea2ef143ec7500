// Reading the raw DOS command tail.
#include "faxcmd/command_tail.h"

#include <gtest/gtest.h>

#include <string>

namespace qxfax::test {
namespace {

using faxcmd::Request;

struct TailCase {
  std::string tail;
  Request request;
  std::string number;  // for Send
  std::string name;
};

TEST(CommandTailTest, SplitsNumberAndFileNameOrAsksForReception) {
  const std::string n40(40, '1'), n41(41, '1'), f79(79, 'f'), f80(80, 'f');
  const TailCase kCases[] = {
      {" 5551234 letter.txt\r", Request::SEND, "5551234", "letter.txt"},
      // Only the first character is looked at, folded to lower case.
      {" r\r", Request::RECEIVE, "", ""},
      {" R\r", Request::RECEIVE, "", ""},
      {" Receive now\r", Request::RECEIVE, "", ""},
      {" rubbish\r", Request::RECEIVE, "", ""},
      {" 2r file\r", Request::SEND, "2r", "file"},
      // Nothing is skipped: a second blank begins the file name.
      {" 5551234  letter.txt\r", Request::SEND, "5551234", " letter.txt"},
      {" 555 a b\r", Request::SEND, "555", "a b"},
      {" 555 \\fax\\out.doc\r", Request::SEND, "555", "\\fax\\out.doc"},
      // A NUL ends the name as the carriage return does; so does the end.
      {std::string(" 555 a\0b\r", 9), Request::SEND, "555", "a"},
      {" 555 abc", Request::SEND, "555", "abc"},
      {" " + n40 + " f\r", Request::SEND, n40, "f"},
      {" 1 " + f79 + "\r", Request::SEND, "1", f79},
      // The blank ends the number; what follows, nothing at all, is the name.
      {" 5551234 \r", Request::SEND, "5551234", ""},
      {" 5551234 ", Request::SEND, "5551234", ""},
      // Nothing to act on.
      {"", Request::USAGE, "", ""},
      {"\r", Request::USAGE, "", ""},
      {" \r", Request::USAGE, "", ""},
      {" 5551234\r", Request::USAGE, "", ""},
      {" 5551234", Request::USAGE, "", ""},
      {" " + n41 + " f\r", Request::USAGE, "", ""},
      {" 1 " + f80 + "\r", Request::USAGE, "", ""},
      {std::string(" 555\0 x\r", 8), Request::USAGE, "", ""},
  };
  for (const TailCase& c : kCases) {
    faxcmd::CommandLine line = faxcmd::ParseCommandTail({c.tail.data(), c.tail.size()});
    EXPECT_EQ(line.request, c.request) << '"' << c.tail << '"';
    if (c.request == Request::SEND) {
      EXPECT_EQ(std::string(line.PhoneNumber.data()), c.number) << c.tail;
      EXPECT_EQ(std::string(line.SendFileName.data()), c.name) << c.tail;
    }
  }
}

// DOS gives at most 127 bytes, the carriage return among them; a longer
// tail is refused whole, reception or not.
TEST(CommandTailTest, ATailLongerThanDosAllowsIsRefused) {
  std::string at_limit = " 5551234 " + std::string(117, 'a') + "\r";
  ASSERT_EQ(at_limit.size(), 127u);
  std::string fits = " 5551234 " + std::string(79, 'a') + std::string(38, ' ') + "\r";
  ASSERT_EQ(fits.size(), 127u);
  struct Case {
    std::string tail;
    Request request;
  };
  const Case kCases[] = {
      {fits, Request::USAGE},  // its name is 117 characters: longer than SendFileName
      {" r" + std::string(124, 'x') + "\r", Request::RECEIVE},
      {" r" + std::string(125, 'x') + "\r", Request::USAGE},
      {" 1 x" + std::string(200, ' ') + "\r", Request::USAGE},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(faxcmd::ParseCommandTail({c.tail.data(), c.tail.size()}).request, c.request)
        << c.tail.size() << " bytes";
  }
}

}  // namespace
}  // namespace qxfax::test
