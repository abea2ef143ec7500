#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/codes.h"
#include "board/results.h"

namespace qxfax {
namespace {

std::string Text(const char* dollar_text) {
  return std::string(dollar_text, std::strchr(dollar_text, '$'));
}

TEST(StatusNames, NamesFourteenCodesAndCallsTheRestUndefined) {
  struct Case {
    uint16_t code;
    const char* name;
  };
  const Case kCases[] = {
      {0x00, "idle"},      {0x01, "xmit init"}, {0x02, "board ack"}, {0x03, "load data"},
      {0x05, "pc ack"},    {0x06, "error"},     {0x08, "eop"},       {0x0F, "eot"},
      {0x10, "recv init"}, {0xF0, "good init"}, {0xF1, "bad ram"},   {0xF2, "bad rom"},
      {0xF7, "unload"},    {0xFF, "init"},      {0x04, "UNDEFINED"}, {0x31, "UNDEFINED"},
      {0xF3, "UNDEFINED"}, {0x42, "UNDEFINED"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Text(board::CodeName(c.code, board::StatusNames)), c.name) << c.code;
  }
  EXPECT_EQ(std::size(board::StatusNames), 15u);
}

TEST(ResultMessages, HasTwentyRowsAndAnEmptyMarker) {
  EXPECT_EQ(std::size(board::ResultMessages), 21u);
  EXPECT_EQ(Text(board::CodeName(0x8A, board::ResultMessages)), "Recieve Ok\r\n");
  EXPECT_EQ(Text(board::CodeName(0x85, board::ResultMessages)), "Bad DSC Response\r\n");
  EXPECT_EQ(Text(board::CodeName(0xFD, board::ResultMessages)), "Dialing Error\r\n");
  EXPECT_EQ(board::CodeName(0x04, board::ResultMessages), nullptr);
  EXPECT_EQ(board::CodeName(0xFFFE, board::ResultMessages), nullptr);
}

TEST(ResultLabels, AreTenCharactersButTheEmptyOne) {
  ASSERT_EQ(std::size(board::ResultLabels), 21u);
  for (std::size_t i = 0; i < std::size(board::ResultLabels); ++i) {
    EXPECT_EQ(std::strlen(board::ResultLabels[i]), i == 9 ? 0u : 10u) << i;
  }
}

}  // namespace
}  // namespace qxfax
