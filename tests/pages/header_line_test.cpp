// The header line on top of every page: the program's text, the time of
// the call, the board's identifier and "P.n/N" (or "P.n").
#include "pages/header_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace qxfax::test {
namespace {

using pages::HeaderFields;

// Compares the header line and its time, character by character, with strings worked out for one
// fixed call time. The fixture sets the time zone first, since the printed time depends on it;
// Line then packs text, identifier and call time into HeaderFields and returns the codes as a
// string.
constexpr std::time_t CALL_TIME = 1700000000;  // 2023-11-14 22:13:20 UTC

class HeaderLine : public ::testing::Test {
 protected:
  // TZ belongs to the whole process and TheTimeIsLocal changes it, so it is set anew for each
  // test. tzset makes the C library take up the new value.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  static std::string Line(const std::string& text, const std::string& id, unsigned page,
                          unsigned pages, unsigned columns) {
    // Copied by iterator, so a zero byte inside text reaches HeaderLine instead of ending the text
    // here.
    HeaderFields fields{std::vector<uint8_t>(text.begin(), text.end()), id, CALL_TIME};
    auto codes = pages::HeaderLine(fields, page, pages, columns);
    return std::string(codes.begin(), codes.end());
  }
};

TEST_F(HeaderLine, TheProgramsTextOnTheLeftTheRestFlushRight) {
  struct Case {
    const char* name;
    std::string text;
    std::string id;
    unsigned page, pages, columns;
    std::string line;
  };
  // 61 characters, more than the 60 columns of its case: it fits only because the blanks around
  // its 16 characters go. With the 33 of right, 11 blanks are left between.
  const std::string faxcmd = std::string(32, ' ') + "QX DEMO 555 0100    " + std::string(9, ' ');
  const std::string demokit =
      std::string("This is the header line for the QX Fax 'C' Toolkit          ") + '\0';
  const std::string right = "2023-11-14 22:13  FAXBOARD  P.1/5";
  // left, blanks, and right ending in the last column.
  auto spread = [](const std::string& left, const std::string& right, std::size_t columns) {
    // left and right together must not be longer than columns, or the unsigned difference wraps
    // round to a huge count.
    return left + std::string(columns - left.size() - right.size(), ' ') + right;
  };
  const Case kCases[] = {
      {"faxcmd's: blanks around the identifier go", faxcmd, "FAXBOARD            ", 1, 5, 60,
       spread("QX DEMO 555 0100", right, 60)},
      {"demokit's: its zero byte ends it", demokit + "junk", "FAXBOARD", 1, 5, 90,
       spread("This is the header line for the QX Fax 'C' Toolkit", right, 90)},
      {"no text", "", "FAXBOARD", 1, 5, 40, spread("", right, 40)},
      {"no identifier, no gap for it", "HELLO", "", 12, 345, 40,
       spread("HELLO", "2023-11-14 22:13  P.12/345", 40)},
      {"a long text is cut, two blanks before the rest", std::string(50, 'T'), "FAXBOARD", 1, 5,
       50, std::string(50 - 2 - right.size(), 'T') + "  " + right},
      {"too narrow for it all: the page number stays", "HELLO", "FAXBOARD", 1, 5, 12,
       "BOARD  P.1/5"},
      {"pages sent as they are set: no total", "HELLO", "FAXBOARD", 7, 0, 40,
       spread("HELLO", "2023-11-14 22:13  FAXBOARD  P.7", 40)},
  };
  for (const auto& c : kCases) {
    std::string line = Line(c.text, c.id, c.page, c.pages, c.columns);
    EXPECT_EQ(line.size(), c.columns) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
}

// 22:13 UTC is 00:13 the next day two hours east, so the date has to move along with the hour.
TEST_F(HeaderLine, TheTimeIsLocal) {
  EXPECT_EQ(pages::HeaderTime(CALL_TIME), "2023-11-14 22:13");
  setenv("TZ", "UTC-2", 1);  // two hours east
  tzset();
  EXPECT_EQ(pages::HeaderTime(CALL_TIME), "2023-11-15 00:13");
}

}  // namespace
}  // namespace qxfax::test
