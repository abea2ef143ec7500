// Through relay.com to a faxboard that makes a real fax call: faxcmd.com
// sends from DOS, the relayed board dials a peer board over T.30, and what
// the peer's faxcmd receives is the relayed board's pages dot for dot; and
// demokit.com's transmission, its keys from the test board's key script,
// its board the relay.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/dos/relay_fixture.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

std::vector<uint8_t> Example(const std::string& name) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RelayOnDos, FaxcmdsSendBecomesARealFaxCallToAPeerBoard) {
  auto document = Example("testfax.doc");
  ASSERT_FALSE(document.empty());
  WriteFile("TESTFAX.DOC", document);
  WriteFile(std::string(DRIVE) + "/TESTFAX.DOC", document);
  const std::string peers = dir_ + "/peers";

  // B answers the calls of both senders: first the Linux faxcmd's board's,
  // then the relayed board's, each received into a drive of its own.
  ASSERT_TRUE(StartBoard({"--number", "5552", "--peers", peers, "--outbox", dir_ + "/out-b"}, "memory-b"));
  ASSERT_TRUE(StartBoard({"--number", "5551", "--peers", peers, "--outbox", dir_ + "/out-a"}, "memory-a"));
  MakeDrive("drive-linux");
  auto linux_receiver = StartFaxcmd({"r"}, "memory-b", "drive-linux");
  auto on_linux = Faxcmd({"5552", "TESTFAX.DOC"}, "", "memory-a");
  ASSERT_TRUE(on_linux.out.ends_with("Transmit Ok\r\n")) << on_linux.out;
  ASSERT_TRUE(linux_receiver->ReadAll().ends_with("Receive Ok\r\n"));
  linux_receiver->Wait();

  StartRelayedBoard({"--number", "5553", "--peers", peers});
  MakeDrive("drive-dos");
  auto receiver = StartFaxcmd({"r"}, "memory-b", "drive-dos");
  ASSERT_TRUE(DosRelayed({"FAXCMD.COM 5552 TESTFAX.DOC>OUT.TXT"})) << last_.log;
  std::string received = receiver->ReadAll();
  receiver->Wait();
  EXPECT_EQ(DriveText("INSTALL.TXT"), RELAY_INSTALLED);
  EXPECT_EQ(DriveText("OUT.TXT"), on_linux.out) << RelayedLog();
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS.TXT")), on_linux.status);
  EXPECT_TRUE(received.ends_with("Receive Ok\r\n")) << received;
  EXPECT_NE(RelayedRecord().find("result: 0x00 Transmit Ok"), std::string::npos) << RelayedRecord();

  auto pages = ReadTiffPages(dir_ + "/relayed/fax-0001.tif");
  ASSERT_GT(pages.size(), 1u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::string name = "drive-dos/fax/receive." + std::to_string(p + 1);
    auto got = ReadTiffPages(dir_ + "/" + name);
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_EQ(got[0].width, pages[p].width) << name;
    EXPECT_EQ(got[0].rows, pages[p].rows) << name;
    EXPECT_TRUE(got[0].bits == pages[p].bits) << name << " differs from page " << p + 1;
  }
  EXPECT_FALSE(Exists("drive-dos/fax/receive." + std::to_string(pages.size() + 1)));
}

}  // namespace
}  // namespace qxfax::test
