// demokit.com's transmission through relay.com: the keys come from the test
// board's key script (boardtsr.com, its own window out of the way above
// the relay's, since demokit takes the lowest board it finds), the answers
// from faxboard over the link.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/dos/relay_fixture.h"

namespace qxfax::test {
namespace {

std::vector<uint8_t> Example(const std::string& name) {
  std::ifstream in(std::string(EXAMPLES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(RelayOnDos, DemokitTransmitsTheTestDocumentThroughTheRelay) {
  auto document = Example("testfax.doc");
  ASSERT_FALSE(document.empty());
  WriteFile(std::string(DRIVE) + "/CONFIG.FAX", Example("CONFIG.FAX"));
  WriteFile(std::string(DRIVE) + "/TESTFAX.DOC", document);
  // The transmission sends no font; demokit only looks for one.
  WriteFile(std::string(DRIVE) + "/FAXFONT.1", Noise(6000, 31));

  StartRelayedBoard({});
  // Any key, then the menu's second entry: the transmission, no font.
  std::vector<std::string> lines = {"RELAY.COM /WAIT:60>INSTALL.TXT",
                                    "BOARDTSR.COM /SEG:e000 /KEYS:space,down,enter>KEYS.TXT",
                                    "DEMOKIT.COM 5551234"};
  auto status = ExitStatusInto("STATUS.TXT");
  lines.insert(lines.end(), status.begin(), status.end());
  // Taken off in the reverse order of their install: each put its
  // vectors over the one before.
  lines.insert(lines.end(), {"BOARDTSR.COM /U>KEYSOFF.TXT", "RELAY.COM /U>REMOVE.TXT"});
  ASSERT_TRUE(DosOnTheLink(lines)) << last_.log;

  EXPECT_EQ(DriveText("INSTALL.TXT"), RELAY_INSTALLED);
  EXPECT_EQ(DriveText("KEYS.TXT"), "boardtsr: the board answers at segment e000\r\n");
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS.TXT")), 0);
  EXPECT_EQ(DriveText("REMOVE.TXT"), "relay: removed\r\n");
  EXPECT_EQ(ReadFile("relayed/fax-0001.bin"), document) << RelayedLog();
  EXPECT_NE(RelayedRecord().find("number: \"5551234\"\n"), std::string::npos) << RelayedRecord();
  EXPECT_NE(RelayedRecord().find("result: 0x00 Transmit Ok"), std::string::npos) << RelayedRecord();
  // Nothing went to the key script's board.
  EXPECT_FALSE(Exists(std::string(DRIVE) + "/FAX1.BIN"));

  // At the first key, the board demokit found is the relay's.
  auto screen = ReadFile(std::string(DRIVE) + "/SCREEN1.BIN");
  ASSERT_EQ(screen.size(), 4000u);
  std::string found;
  for (int i = 0; i < 31; ++i) found += static_cast<char>(screen[(7 * 80 + 6 + i) * 2]);
  EXPECT_EQ(found, "Fax board found at segment d000");
}

}  // namespace
}  // namespace qxfax::test
