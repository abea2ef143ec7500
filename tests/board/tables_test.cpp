/*
 * Pins the board's lookup tables against literal copies kept here, so a changed code, text or
 * order shows up as a failure. CodeName is run over the status and message tables, including codes
 * that have no row of their own. The label table carries no codes and is compared by position
 * alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/codes.h"
#include "board/results.h"

namespace qxfax {
namespace {

// Copies the text up to, but not including, the '$' that ends it. The '$' must be there: without
// one strchr returns null and the range has no valid end.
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
  // Fourteen named rows plus the closing one that supplies UNDEFINED.
  EXPECT_EQ(std::size(board::StatusNames), 15u);
}

// faxcmd's final messages, misspellings included, in table order: the
// first matching row wins, so the order is part of what is printed.
TEST(ResultMessages, HoldsEveryMessageInOrderAndAnEmptyMarker) {
  struct Row {
    uint16_t code;
    const char* message;
  };
  const Row kRows[] = {
      {0x00, "Transmit Ok\r\n"},        {0x01, "No Dial Tone\r\n"},
      {0x02, "No Carrier\r\n"},         {0x03, "Busy\r\n"},
      {0x07, "Clipped\r\n"},            {0x80, "Bad DIS REC\r\n"},
      {0x81, "Bad Training\r\n"},       {0x82, "Phase B Error\r\n"},
      {0x83, "Bad MPS Response\r\n"},   {0x84, "Bad MCF Response\r\n"},
      {0x85, "Bad DSC Response\r\n"},   {0x86, "Phase D error\r\n"},
      {0x87, "No PC Acknowledge\r\n"},  {0x88, "No Data Recieved\r\n"},
      {0x89, "Page Error\r\n"},         {0x8A, "Recieve Ok\r\n"},
      {0xFC, "Can not open file\r\n"},  {0xFD, "Dialing Error\r\n"},
      {0xFE, "Load Error\r\n"},         {0xFF, "File Read Error\r\n"},
  };
  // Fatal on a mismatch, since the loop below indexes the table by the length of kRows. The extra
  // row is the marker.
  ASSERT_EQ(std::size(board::ResultMessages), std::size(kRows) + 1);
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    EXPECT_EQ(board::ResultMessages[i].code, kRows[i].code) << "row " << i;
    EXPECT_EQ(Text(board::ResultMessages[i].text), kRows[i].message) << "row " << i;
  }
  EXPECT_EQ(board::ResultMessages[std::size(kRows)].code, board::TABLE_END);
  EXPECT_EQ(board::ResultMessages[std::size(kRows)].text, nullptr);
  // Codes without a row reach the marker, which has no message.
  EXPECT_EQ(board::CodeName(0x04, board::ResultMessages), nullptr);
  // 0xFE has a row of its own, Load Error, so null here shows that the code's high byte is
  // compared too.
  EXPECT_EQ(board::CodeName(0xFFFE, board::ResultMessages), nullptr);
}

TEST(ResultLabels, AreDemokitsLabelsInTheOrderOfTheResultCodes) {
  // 0x00 to 0x09, then 0x80 to 0x8A; 0x09 has an empty label.
  const char* const kLabels[] = {
      "Success   ", "NoDialTone", "No Carrier", "Line Busy ", "No Memory ",
      "File Error", "Oper Abort", "Clipped   ", "Scan Error", "",
      "No DIS REC", "Train Err ", "PhaseB Err", "No MPS    ", "No MCF    ",
      "No DCS REC", "PhaseD Err", "No PC Ack ", "NoDataRecv", "Page Error",
      "Success   ",
  };
  ASSERT_EQ(std::size(board::ResultLabels), std::size(kLabels));
  // Labels 0 to 9 belong to codes 0x00 to 0x09 and the rest to 0x80 upward, so 0x85 is label 10 +
  // 5 = 15. Padding blanks count in the comparison.
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    EXPECT_STREQ(board::ResultLabels[i], kLabels[i]) << "label " << i;
  }
}

}  // namespace
}  // namespace qxfax
