// demokit.com in DOSBox against boardtsr.com, keys handed to it by the
// board as it asks for them: the exchanges run to their end, the board gets
// the documents byte for byte, and the screen it waited on is laid out as
// the program lays it out.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <tuple>

#include "board/mailbox.h"
#include "demokit/menu.h"
#include "demokit/text_screen.h"
#include "demokit/texts.h"
#include "platform/screen.h"
#include "tests/dos/dos_fixture.h"

namespace qxfax::test {
namespace {

using namespace demokit;

constexpr const char* TELEPHONE = "5551234";

// A screen as the board kept it: character and attribute per cell.
class Cells {
 public:
  explicit Cells(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Whole() const { return bytes_.size() == platform::SCREEN_ROWS * platform::SCREEN_COLUMNS * 2; }
  uint8_t Char(int row, int column) const { return bytes_.at(Index(row, column)); }
  uint8_t Attribute(int row, int column) const { return bytes_.at(Index(row, column) + 1); }
  std::string Text(int row, int column, std::size_t length) const {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(Char(row, column + static_cast<int>(i)));
    return text;
  }
  // The characters where text should stand, as many as it has.
  std::string Under(int row, int column, const std::string& text) const {
    return Text(row, column, text.size());
  }
  // Returns whether each of the text's cells has attribute.
  bool Drawn(int row, int column, const std::string& text, uint8_t attribute) const {
    if (Text(row, column, text.size()) != text) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (Attribute(row, column + static_cast<int>(i)) != attribute) return false;
    }
    return true;
  }

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row * platform::SCREEN_COLUMNS + column) * 2);
  }
  std::vector<uint8_t> bytes_;
};

std::string Entry(int16_t index) { return TextTable[TEXT_MENU_FIRST + index]; }

// The frame, title and separators every screen of the run shows.
void ExpectLayout(const Cells& s) {
  ASSERT_TRUE(s.Whole());
  EXPECT_EQ(s.Char(0, 0), BOX_TOP_LEFT);
  EXPECT_EQ(s.Char(0, 40), BOX_DOUBLE);
  EXPECT_EQ(s.Char(0, 79), BOX_TOP_RIGHT);
  EXPECT_EQ(s.Char(12, 0), BOX_SIDE);
  EXPECT_EQ(s.Char(12, 79), BOX_SIDE);
  EXPECT_EQ(s.Char(23, 0), BOX_BOTTOM_LEFT);
  EXPECT_EQ(s.Char(23, 79), BOX_BOTTOM_RIGHT);
  for (int row : {3, 17, 21}) {
    EXPECT_EQ(s.Char(row, 0), BOX_JOINT_LEFT) << "row " << row;
    EXPECT_EQ(s.Char(row, 40), BOX_SINGLE) << "row " << row;
    EXPECT_EQ(s.Char(row, 79), BOX_JOINT_RIGHT) << "row " << row;
  }
  EXPECT_EQ(s.Attribute(0, 0), ATTR_FRAME);
  EXPECT_EQ(s.Attribute(17, 40), ATTR_FRAME);
  EXPECT_TRUE(s.Drawn(1, 25, "QX Fax Programmer's Toolkit", ATTR_TITLE));
  EXPECT_TRUE(s.Drawn(2, 32, "Version 1.2A", ATTR_TITLE));
}

void ExpectMenu(const Cells& s, int16_t highlighted) {
  for (int16_t i = 0; i < MENU_ENTRIES; ++i) {
    EXPECT_TRUE(s.Drawn(MenuRow(i), MENU_COLUMN, Entry(i), i == highlighted ? ATTR_HIGHLIGHT : ATTR_NORMAL))
        << "entry " << i << ": \"" << s.Text(MenuRow(i), MENU_COLUMN, Entry(i).size()) << "\"";
  }
  const std::string help = "\x18\x19 -Locate Menu Entry";
  EXPECT_EQ(s.Under(22, 3, help), help);
}

class DemokitOnDos : public DosEndToEnd {
 protected:
  void SetUp() override {
    DosEndToEnd::SetUp();
    WriteFile(std::string(DRIVE) + "/CONFIG.FAX", ReadExample("CONFIG.FAX"));
    WriteFile(std::string(DRIVE) + "/TESTFAX.DOC", ReadExample("testfax.doc"));
    WriteFile(std::string(DRIVE) + "/FAXFONT.1", font);
  }

  // The test board keeps 16 KiB of what it is sent, less than the
  // demonstration's faxfont.1 and testfax.doc together: a font of our own
  // stands in, bytes the board keeps as they came.
  const std::vector<uint8_t> font = Noise(6000, 31);

  std::vector<uint8_t> ReadExample(const std::string& name) {
    std::string path = std::string(EXAMPLES_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Installs the board with options, runs demokit with the telephone number,
  // removes the board; returns demokit's exit status, or -1.
  int RunDemokit(const std::string& options) {
    std::vector<std::string> lines = {"BOARDTSR.COM " + options + ">INSTALL.TXT",
                                      std::string("DEMOKIT.COM ") + TELEPHONE};
    auto status = ExitStatusInto("STATUS.TXT");
    lines.insert(lines.end(), status.begin(), status.end());
    lines.push_back("BOARDTSR.COM /U>REMOVE.TXT");
    if (!Dos(lines)) return -1;
    EXPECT_EQ(DriveText("INSTALL.TXT"), "boardtsr: the board answers at segment d000\r\n");
    return ReadExitStatus(OnDrive("STATUS.TXT"));
  }

  Cells Screen(int n) { return Cells(ReadFile(std::string(DRIVE) + "/SCREEN" + std::to_string(n) + ".BIN")); }
  std::string Record() { return DriveText("BOARD.TXT"); }
};

TEST_F(DemokitOnDos, TransmitsTheTestDocumentAndShowsItsScreens) {
  // Any key, then the second entry.
  ASSERT_EQ(RunDemokit("/KEYS:space,down,enter"), 0);
  EXPECT_EQ(ReadFile(std::string(DRIVE) + "/FAX1.BIN"), ReadExample("testfax.doc"));
  EXPECT_FALSE(Exists(std::string(DRIVE) + "/FONT1.BIN"));
  EXPECT_NE(Record().find("number: \"5551234\"\r\n"), std::string::npos) << Record();
  EXPECT_NE(Record().find("state: complete\r\n"), std::string::npos) << Record();

  // At the first key: the board found and reset, the prompt.
  Cells found = Screen(1);
  ExpectLayout(found);
  for (const auto& [row, column, text] : {std::tuple{5, 6, "Configuration file loaded.  Searching for board..."},
                                          std::tuple{7, 6, "Fax board found at segment d000"},
                                          std::tuple{22, 28, "Press Any Key To Continue"}}) {
    EXPECT_EQ(found.Under(row, column, text), text);
  }
  // At the second: the menu, its first entry highlighted; at the third,
  // after Down, the second.
  ExpectLayout(Screen(2));
  ExpectMenu(Screen(2), 0);
  ExpectMenu(Screen(3), 1);
  EXPECT_FALSE(Exists(std::string(DRIVE) + "/SCREEN4.BIN"));
}

TEST_F(DemokitOnDos, DownloadsTheFontAndThenTransmits) {
  ASSERT_EQ(RunDemokit("/KEYS:space,enter"), 0);
  EXPECT_EQ(ReadFile(std::string(DRIVE) + "/FONT1.BIN"), font);
  EXPECT_EQ(ReadFile(std::string(DRIVE) + "/FAX1.BIN"), ReadExample("testfax.doc"));
}

TEST_F(DemokitOnDos, ReceivesACallIntoRecvfax) {
  auto call = Noise(4500, 21);
  WriteFile(std::string(DRIVE) + "/CALL.BIN", call);
  // Up from the first entry wraps to the third.
  ASSERT_EQ(RunDemokit("/CALL:CALL.BIN /KEYS:space,up,enter"), 0);
  EXPECT_EQ(ReadFile(std::string(DRIVE) + "/RECVFAX.1"), call);
  ExpectMenu(Screen(3), 2);
  // The reception ran to its end: the closing PC_ACK answered with
  // BOARD_ACK, and the board set idle.
  EXPECT_TRUE(Record().ends_with("took 0x05 wrote 0x02 took 0x00\r\n")) << Record();
}

}  // namespace
}  // namespace qxfax::test
