// faxboard's IAX2 line against efax on iaxmodem, each way, as a user runs
// it: faxcmd sends through faxboard and efax receives; efax sends and
// faxcmd r takes the pages from faxboard. The pages arrive dot for dot;
// a far end that goes mid-call ends faxcmd's call with the RESULT of how
// T.30 ended, and the receiving side keeps the pages that came.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "board/results.h"
#include "emulator/t30_result.h"
#include "tests/e2e/end_to_end.h"
#include "tests/interop/faxboard_interop.h"
#include "tests/interop/interop_fixture.h"

namespace qxfax::test {
namespace {

using Clock = std::chrono::steady_clock;

class FaxboardEfax : public FaxboardInterop {
 protected:
  // Starts our iaxmodem and efax answering on it as "+1 555 0199", each
  // page it receives into rx/recv.NNN, and waits for the modem to settle.
  void StartEfaxAnswering() {
    ASSERT_TRUE(Installed("iaxmodem", "iaxmodem"));
    ASSERT_TRUE(Installed("efax", "efax"));
    std::string tty = StartModem();
    ASSERT_FALSE(tty.empty());
    std::filesystem::create_directory(dir_ + "/rx");
    std::string error;
    ASSERT_TRUE(efax_.Start({"efax", "-d", tty, "-o1", "-l", "+1 555 0199", "-iS0=1", "-w", "-r",
                             dir_ + "/rx/recv", "-v", "ewinchrt"},
                            dir_, dir_ + "/efax.log", error))
        << error;
    std::this_thread::sleep_for(MODEM_SETTLE);
  }
};

TEST_F(FaxboardEfax, FaxcmdSendsThroughFaxboardToEfaxDotForDot) {
  ASSERT_NO_FATAL_FAILURE(StartEfaxAnswering());
  std::string error;
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out", "--station-id", "+1 555 0100", "--iax2-peer",
                          Peer(), "--iax2-listen", Listen()}));
  CopyTestFax();
  auto start = Clock::now();
  auto sent = Faxcmd({"555-0199", "testfax.doc"});
  std::printf("faxcmd to efax: %.1f s\n", Seconds(start));
  efax_.Wait(30);
  std::string record = Text("out/fax-0001.txt");
  PrintCall("faxcmd to efax", record);

  EXPECT_EQ(LastLine(sent.out), "Transmit Ok\r\n") << record << BoardLog() << ReadText(dir_ + "/efax.log");
  auto pages = ReadTiff(dir_ + "/out/fax-0001.tif", error);
  ASSERT_GT(pages.size(), 1u) << error;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    char name[32];
    std::snprintf(name, sizeof name, "/rx/recv.%03zu", i + 1);
    auto got = ReadTiff(dir_ + name, error);
    ASSERT_EQ(got.size(), 1u) << error << ReadText(dir_ + "/efax.log");
    // efax sets no band on pages it receives: every row is ours, no more.
    EXPECT_TRUE(SameRows(got[0], pages[i], 0, true));
  }
  char extra[32];
  std::snprintf(extra, sizeof extra, "/rx/recv.%03zu", pages.size() + 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + extra));
  EXPECT_NE(record.find("far id: \"+1 555 0199\""), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x00 Transmit Ok"), std::string::npos) << record;
}

TEST_F(FaxboardEfax, EfaxSendsThroughFaxboardToFaxcmdRDotForDotBelowItsHeader) {
  ASSERT_TRUE(Installed("iaxmodem", "iaxmodem"));
  ASSERT_TRUE(Installed("efax", "efax"));
  std::string tty = StartModem();
  ASSERT_FALSE(tty.empty());
  auto pages = WritePatternPages(5);
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out", "--inbox", dir_ + "/in", "--station-id",
                          "+1 555 0200", "--iax2-listen", Listen()}));
  std::this_thread::sleep_for(MODEM_SETTLE);
  std::string error;
  auto start = Clock::now();
  ASSERT_TRUE(efax_.Start({"efax", "-d", tty, "-o1", "-l", "+1 555 0100", "-h", "", "-t", "2000",
                           dir_ + "/p1.tif", dir_ + "/p2.tif"},
                          dir_, dir_ + "/efax.log", error))
      << error;
  ASSERT_TRUE(efax_.Wait(CALL_LIMIT_S)) << ReadText(dir_ + "/efax.log");
  std::printf("efax to faxboard: %.1f s\n", Seconds(start));
  EXPECT_EQ(efax_.exit_status, 0) << ReadText(dir_ + "/efax.log");
  std::string record = WaitForRecord("in/call-0001.txt");
  PrintCall("efax to faxboard", record);

  // The call waits for the program; faxcmd r takes it whole.
  auto got = Faxcmd({"r"});
  EXPECT_EQ(LastLine(got.out), "Receive Ok\r\n") << got.out << BoardLog();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    auto page = ReadTiff(dir_ + "/drive/fax/receive." + std::to_string(i + 1), error);
    ASSERT_EQ(page.size(), 1u) << error;
    // efax's band first, then every row of ours; efax reads a strip past
    // its last row (ours end without an RTC) and sends a few rows more.
    EXPECT_TRUE(SameRows(page[0], pages[i], EFAX_HEADER_ROWS, false));
  }
  EXPECT_FALSE(Exists("drive/fax/receive.3"));
  EXPECT_NE(record.find("far id: \"+1 555 0100\""), std::string::npos) << record;
  EXPECT_NE(record.find("pages: 2\n"), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x8a Recieve Ok"), std::string::npos) << record;
}

// efax dies in the second page: faxcmd hears the RESULT of how our T.30
// ended, and the first page is efax's, whole.
TEST_F(FaxboardEfax, EfaxDyingMidPageEndsTheSendWithItsResultAndKeepsThePageBefore) {
  ASSERT_NO_FATAL_FAILURE(StartEfaxAnswering());
  std::string error;
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out", "--station-id", "+1 555 0100", "--iax2-peer",
                          Peer()}));
  CopyTestFax();
  auto faxcmd = StartFaxcmd({"5550199", "testfax.doc"});
  // efax opens each page's file as the page begins.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/rx/recv.002"); }, CALL_LIMIT_S))
      << BoardLog() << ReadText(dir_ + "/efax.log");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  efax_.Kill();
  std::string out = faxcmd->ReadAll();
  std::string record = Text("out/fax-0001.txt");
  PrintCall("faxcmd to efax, efax killed", record);

  auto result = ResultOfRecord(record, t30::Role::CALLER);
  ASSERT_TRUE(result) << record;
  EXPECT_NE(*result, board::RESULT_TRANSMIT_OK);
  EXPECT_EQ(LastLine(out), Message(*result)) << out << record;
  auto sent = ReadTiff(dir_ + "/out/fax-0001.tif", error);
  auto first = ReadTiff(dir_ + "/rx/recv.001", error);
  ASSERT_FALSE(sent.empty());
  ASSERT_EQ(first.size(), 1u) << error;
  EXPECT_TRUE(SameRows(first[0], sent[0], 0, true));
}

// iaxmodem goes in efax's second page: the line falls silent, our T.30
// gives up, and faxcmd r gets the first page and the RESULT of how our end
// ended.
TEST_F(FaxboardEfax, TheLineGoingMidPageKeepsThePageBeforeForFaxcmdRWithItsResult) {
  ASSERT_TRUE(Installed("iaxmodem", "iaxmodem"));
  ASSERT_TRUE(Installed("efax", "efax"));
  std::string tty = StartModem();
  ASSERT_FALSE(tty.empty());
  auto pages = WritePatternPages(7);
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out", "--inbox", dir_ + "/in", "--station-id",
                          "+1 555 0200", "--iax2-listen", Listen()}));
  std::this_thread::sleep_for(MODEM_SETTLE);
  std::string error;
  ASSERT_TRUE(efax_.Start({"efax", "-d", tty, "-o1", "-l", "+1 555 0100", "-h", "", "-t", "2000",
                           dir_ + "/p1.tif", dir_ + "/p2.tif"},
                          dir_, dir_ + "/efax.log", error))
      << error;
  ASSERT_TRUE(WaitFor([&] { return BoardLog().find(": page 1 received") != std::string::npos; }, CALL_LIMIT_S))
      << BoardLog();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  modem_.Kill();
  std::string record = WaitForRecord("in/call-0001.txt");
  PrintCall("efax to faxboard, iaxmodem killed", record);
  auto got = Faxcmd({"r"});

  auto result = ResultOfRecord(record, t30::Role::ANSWERER);
  ASSERT_TRUE(result) << record;
  EXPECT_NE(*result, board::RESULT_RECEIVE_OK);
  EXPECT_EQ(LastLine(got.out), Message(*result)) << got.out;
  EXPECT_NE(record.find("pages: 1\n"), std::string::npos) << record;
  auto first = ReadTiff(dir_ + "/drive/fax/receive.1", error);
  ASSERT_EQ(first.size(), 1u) << error;
  EXPECT_TRUE(SameRows(first[0], pages[0], EFAX_HEADER_ROWS, false));
}

}  // namespace
}  // namespace qxfax::test
