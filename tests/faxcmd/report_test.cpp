// The final message of a transmission or reception outcome.
#include "faxcmd/report.h"

#include <gtest/gtest.h>

#include "tests/support/fakes.h"

namespace qxfax::test {
namespace {

TEST(ReportTest, EveryOutcomeGetsOneMessage) {
  struct Case {
    // Sixteen bits wide, so that the 0x1234 row reaches ReportResult whole; held in a byte it
    // would arrive as 0x34.
    uint16_t result;
    const char* message;
  };
  const Case kCases[] = {
      {0x00, "Transmit Ok\r\n"},       {0x01, "No Dial Tone\r\n"},
      {0x03, "Busy\r\n"},              {0x07, "Clipped\r\n"},
      {0x80, "Bad DIS REC\r\n"},       {0x85, "Bad DSC Response\r\n"},
      {0x86, "Phase D error\r\n"},     {0x88, "No Data Recieved\r\n"},
      {0x8A, "Recieve Ok\r\n"},        {0xFC, "Can not open file\r\n"},
      {0xFD, "Dialing Error\r\n"},     {0xFE, "Load Error\r\n"},
      {0xFF, "File Read Error\r\n"},
      // Outcomes the board's table has no row for.
      {0x04, "Unknown result 0x04\r\n"}, {0x42, "Unknown result 0x42\r\n"},
      {0x8B, "Unknown result 0x8B\r\n"}, {0xF0, "Unknown result 0xF0\r\n"},
      {0x1234, "Unknown result 0x1234\r\n"},
  };
  for (const Case& c : kCases) {
    // A new console for each row: one shared by all would still hold "Transmit Ok" when the row
    // for 0x01 is compared.
    FakeConsole console;
    faxcmd::ReportResult(console, c.result);
    // The whole output is compared, so a second message or a missing line end fails too.
    EXPECT_EQ(console.output, c.message) << std::hex << c.result;
  }
}

}  // namespace
}  // namespace qxfax::test
