// faxcmd.com in DOSBox through relay.com to a faxboard on Linux over
// DOSBox's nullmodem, beside the Linux faxcmd against a faxboard on a
// memory image: standard output byte for byte, and the files on both sides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "faxcmd/faxcmd.h"
#include "tests/dos/relay_fixture.h"

namespace qxfax::test {
namespace {

// The run with Linux's faxcmd comes first and gives the expected output and exit status, so no
// text is written down here beyond the relay's own messages and the closing "Transmit Ok".
TEST_F(RelayOnDos, FaxcmdSendsTheExampleIntoFaxboardsOutboxByteForByte) {
  std::ifstream example(std::string(EXAMPLES_DIR) + "/testfax.doc", std::ios::binary);
  std::vector<uint8_t> document{std::istreambuf_iterator<char>(example), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(document.empty());
  // Two copies of the same bytes: one in the test's folder for the Linux run, one on the drive
  // that DOSBox sees.
  WriteFile("TESTFAX.DOC", document);
  WriteFile(std::string(DRIVE) + "/TESTFAX.DOC", document);

  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/outbox"}));
  auto on_linux = Faxcmd({"5551234", "TESTFAX.DOC"});
  // Without this check, two sends that failed alike would still compare equal below.
  ASSERT_TRUE(on_linux.out.ends_with("Transmit Ok\r\n")) << on_linux.out;

  StartRelayedBoard({});
  ASSERT_TRUE(DosRelayed({"FAXCMD.COM 5551234 TESTFAX.DOC>OUT.TXT"})) << last_.log;
  EXPECT_EQ(DriveText("INSTALL.TXT"), RELAY_INSTALLED);
  EXPECT_EQ(DriveText("REMOVE.TXT"), "relay: removed\r\n");
  EXPECT_EQ(DriveText("OUT.TXT"), on_linux.out);
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS.TXT")), on_linux.status);
  // Each board has an outbox of its own, "relayed" being the one StartRelayedBoard sets, so both
  // can number their first fax 0001.
  EXPECT_EQ(ReadFile("relayed/fax-0001.bin"), document) << RelayedLog();
  EXPECT_EQ(ReadFile("outbox/fax-0001.bin"), document);
}

TEST_F(RelayOnDos, FaxcmdReceivesFaxboardsIncomingCallStretchByStretch) {
  // Lengths and seeds all differ, so stretches that were swapped, joined or cut short would fail
  // the comparison.
  const std::vector<std::vector<uint8_t>> call = {Noise(3000, 21), Noise(2500, 22), Noise(1960, 23)};
  std::vector<std::string> incoming = {"--incoming"};
  for (std::size_t i = 0; i < call.size(); ++i) {
    std::string name = "S" + std::to_string(i + 1) + ".BIN";
    WriteFile(name, call[i]);
    incoming.push_back(dir_ + "/" + name);
  }
  // A copy, since only the Linux board needs its outbox named here; StartRelayedBoard adds one
  // itself, and both boards get the same incoming files.
  std::vector<std::string> linux_args = incoming;
  linux_args.insert(linux_args.end(), {"--outbox", dir_ + "/outbox"});
  ASSERT_TRUE(StartBoard(linux_args));
  auto on_linux = Faxcmd({"r"});

  StartRelayedBoard(incoming);
  ASSERT_TRUE(DosRelayed({"FAXCMD.COM r>OUT.TXT"})) << last_.log;
  EXPECT_EQ(DriveText("INSTALL.TXT"), RELAY_INSTALLED);
  EXPECT_EQ(DriveText("OUT.TXT"), on_linux.out);
  // Stretch i is expected in the file numbered i + 1: S1.BIN comes back as RECEIVE.1 on the DOS
  // drive and as receive.1 on the Linux one.
  for (std::size_t i = 0; i < call.size(); ++i) {
    std::string n = std::to_string(i + 1);
    EXPECT_EQ(ReadFile(std::string(DRIVE) + "/FAX/RECEIVE." + n), call[i]) << n << RelayedLog();
    EXPECT_EQ(ReadFile("drive/fax/receive." + n), call[i]) << n;
  }
}

}  // namespace
}  // namespace qxfax::test
