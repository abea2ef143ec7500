/*
 * Runs the whole demo against a scripted board and in-memory files, and checks how it sends a
 * document, alone or after a font. A test puts the files in place, scripts the board's answers,
 * picks a menu entry (1 transmits, 0 loads the font first) and only then calls Run. Afterwards it
 * compares the codes posted, the window as the board found it at each code, and the final screen.
 * The script depends on the file's size, because the board asks for one more block after each full
 * one, so the two have to be changed together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/mailbox.h"
#include "tests/demokit/demo_fixture.h"
#include "tests/support/window_order.h"

namespace qxfax {
namespace {

using test::Demo;

constexpr std::size_t BLOCK = board::DATA_BUFFER_LENGTH;
// The ten blanks at the end belong to the line: its 60 characters fill columns 15 to 74 of row 18
// and take 61 bytes in the window with the closing zero.
const std::string kHeader = "This is the header line for the QX Fax 'C' Toolkit          ";

// The board's side of sending a file of size bytes after first (LOAD_FONT,
// or XMIT_INIT and the header line): a block asked for after each full one.
void ScriptSending(test::ScriptedBoard& b, uint8_t first, std::size_t size) {
  // A transmission has one exchange more than a font: BOARD_ACK asks for the header line, and the
  // PC_ACK that hands it over brings the first LOAD_DATA. A font goes straight to its data.
  if (first == board::XMIT_INIT) {
    b.Answer(board::XMIT_INIT, board::BOARD_ACK).Answer(board::PC_ACK, board::LOAD_DATA);
  } else {
    b.Answer(board::LOAD_FONT, board::LOAD_DATA);
  }
  // The division counts full blocks only, each sent with PC_ACK; the rest, even if empty, goes
  // with EOT. With blocks of 1960 bytes, a font of 2000 gives one PC_ACK and then 40 bytes with
  // EOT.
  for (std::size_t i = 0; i < size / BLOCK; ++i) b.Answer(board::PC_ACK, board::LOAD_DATA);
  b.Answer(board::EOT, board::BOARD_ACK).Silent(board::IDLE);
}

// The data blocks the board took with PC_ACK or EOT, in order, skipping the
// PC_ACK that handed over the header line.
std::vector<test::Taken> DataBlocks(const test::ScriptedBoard& b, uint8_t first) {
  std::vector<test::Taken> blocks;
  // A font has no header line, so its first PC_ACK already carries data.
  bool past_header = first == board::LOAD_FONT;
  uint8_t phase = 0;
  for (const test::Taken& t : b.TakenCodes()) {
    // Remembers which exchange the codes belong to, since a font and a transmission in the same
    // run both post PC_ACK and EOT.
    if (t.code == board::LOAD_FONT || t.code == board::XMIT_INIT) phase = t.code;
    if (phase != first) continue;
    if (t.code == board::PC_ACK && !past_header) {
      past_header = true;
      continue;
    }
    if (t.code == board::PC_ACK || t.code == board::EOT) blocks.push_back(t);
    // The first EOT closes the exchange. A test that expects a second one has to go through
    // TakenCodes itself.
    if (t.code == board::EOT) break;
  }
  return blocks;
}

// After posting any code but IDLE the program writes nothing into the window
// until it has read COMMAND again: what belongs to a code is written first.
void ExpectNothingWrittenWhileWaiting(const test::FakeMemory& memory) {
  EXPECT_EQ(test::AccessesWhileWaiting(memory.Transcript(), 1, test::Forbidden::DATA_WRITES),
            std::vector<std::string>{});
}

std::string Log(const test::ScreenGrid& s, int row) {
  std::string left = s.Text(row, 2, 40);
  // On an all-blank column find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased and the column counts as empty.
  std::string right = s.Text(row, 42, 37);
  left.erase(left.find_last_not_of(' ') + 1);
  right.erase(right.find_last_not_of(' ') + 1);
  return right.empty() ? left : left + " | " + right;
}

const std::string kLoadPcAck = "Received LOAD_DATA from board | Read in data & set PC_ACK";
const std::string kLoadEot = "Received LOAD_DATA from board | Read in data & set EOT";
const std::string kAckIdle = "Recieved BOARD_ACK | Set board to IDLE";
const std::string kAckHeader = "Recieved BOARD_ACK | Load header and PC_ACK";

// A full block: the data buffer's length.
constexpr uint16_t FULL = board::DATA_BUFFER_LENGTH;

struct SizeCase {
  std::size_t size;
  std::vector<uint16_t> lengths;  // of the blocks sent, the last with EOT
};

// The case by the document's size, so that the test's listed name is short
// and stable instead of the case's bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.size; }

class TransmitSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TransmitSizes, SendsTheDocumentInBlocksAndLogsEachStep) {
  const SizeCase& c = GetParam();
  Demo d;
  std::vector<uint8_t> document = test::Pattern(c.size, 3);
  d.files.files["testfax.doc"] = document;
  ScriptSending(d.Board(), board::XMIT_INIT, c.size);
  d.Choose(1);
  EXPECT_EQ(d.Run(), 0);

  std::vector<uint8_t> expected_codes{board::XMIT_INIT, board::PC_ACK};
  // Starts at 1 because the last block goes with EOT, not PC_ACK. For lengths FULL, FULL, 0 the
  // codes are XMIT_INIT, three PC_ACK (the header line and two blocks), EOT and IDLE.
  for (std::size_t i = 1; i < c.lengths.size(); ++i) expected_codes.push_back(board::PC_ACK);
  expected_codes.push_back(board::EOT);
  expected_codes.push_back(board::IDLE);
  EXPECT_EQ(d.Posted(), expected_codes);
  EXPECT_TRUE(d.board->Unexpected().empty());

  std::vector<uint16_t> lengths;
  std::vector<uint8_t> sent;
  for (const test::Taken& t : DataBlocks(*d.board, board::XMIT_INIT)) {
    lengths.push_back(t.block_length);
    std::vector<uint8_t> block = t.Block();
    sent.insert(sent.end(), block.begin(), block.end());
  }
  EXPECT_EQ(lengths, c.lengths);
  EXPECT_EQ(sent, document);
  // The window belongs to the board between a posted code and the next read of COMMAND, so a late
  // write could change a block while it is being taken.
  ExpectNothingWrittenWhileWaiting(d.memory);
  EXPECT_EQ(d.files.OpenCount(), 0u);

  const test::ScreenGrid& s = d.Final();
  std::vector<std::string> log{"Setting up for transmit...", "Issuing XMIT_INIT command",
                               kAckHeader};
  for (std::size_t i = 1; i < c.lengths.size(); ++i) log.push_back(kLoadPcAck);
  log.push_back(kLoadEot);
  log.push_back(kAckIdle);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(Log(s, 4 + static_cast<int>(i)), log[i]) << "row " << 4 + i;
  }
  EXPECT_EQ(Log(s, 4 + static_cast<int>(log.size())), "");
  EXPECT_EQ(d.Byte(board::SETTING_81), 0x30);
}

// The sizes sit around the block boundary. A document that fills its last block exactly still
// needs an empty one, because only EOT ends the sending: FULL gives FULL and 0, FULL + 1 gives
// FULL and 1.
INSTANTIATE_TEST_SUITE_P(Documents, TransmitSizes,
                         ::testing::Values(SizeCase{0, {0}}, SizeCase{100, {100}},
                                           SizeCase{FULL, {FULL, 0}}, SizeCase{FULL + 1, {FULL, 1}},
                                           SizeCase{2 * FULL, {FULL, FULL, 0}}),
                         [](const auto& info) { return std::to_string(info.param.size); });

TEST(Transmit, ProgramsTheSettingsAndHandsOverTheHeaderLine) {
  Demo d;
  d.files.files["testfax.doc"] = test::Pattern(10, 1);
  std::vector<uint8_t> config(134, 0);
  // Three different marks at three places in the file, so that a setting filled from the wrong
  // byte shows.
  config[98] = 0x61;
  config[99] = 0x62;
  config[117] = 0x63;
  d.files.files["config.fax"] = config;
  ScriptSending(d.Board(), board::XMIT_INIT, 10);
  // Fills the cells that should end up as 0 or 3 with another value first, so that the checks
  // below prove the program wrote them.
  for (uint16_t offset : {7, 8, 9, 72, 73, 80}) d.memory.At(test::BOARD_SEGMENT, offset) = 0xEE;
  d.Choose(1);
  d.Run("5551234");

  // TakenCodes has one entry at its front that Posted leaves out, so the first posted code is at
  // index 1 and the header's PC_ACK at 2.
  const test::Taken& dial = d.board->TakenCodes().at(1);
  ASSERT_EQ(dial.code, board::XMIT_INIT);
  EXPECT_EQ(dial.Byte(board::AFTER_FONT), 0);
  EXPECT_EQ(dial.Byte(board::SETTING_7), 0);
  EXPECT_EQ(dial.Byte(board::SETTING_8), 0);
  EXPECT_EQ(dial.Byte(board::SETTING_10), 0x61);
  EXPECT_EQ(dial.Byte(board::SETTING_83), 0x62);
  EXPECT_EQ(dial.Byte(board::SETTING_74), 0x63);
  EXPECT_EQ(dial.Byte(board::SETTING_80), 3);
  EXPECT_EQ(dial.Byte(72), 0);
  EXPECT_EQ(dial.Byte(73), 0);
  const test::Taken& header = d.board->TakenCodes().at(2);
  ASSERT_EQ(header.code, board::PC_ACK);
  std::vector<uint8_t> expected(kHeader.begin(), kHeader.end());
  expected.push_back(0);
  EXPECT_EQ(header.TextArea(), expected);
  ExpectNothingWrittenWhileWaiting(d.memory);

  // Row 18 keeps what the transmission left: the identifier goes over it.
  const test::ScreenGrid& s = d.Final();
  std::string row = s.Text(18, 2, 77);
  // The header stood from column 15. The identifier line covers columns 2 to 29 with its 8
  // characters of label and 20 of header text; from column 30 on, the old header still shows,
  // starting at its character 15. Together that is 73 characters, padded with blanks to 77.
  std::string left = "FAX ID:A" + kHeader.substr(0, 20) + kHeader.substr(15);
  EXPECT_EQ(row, (left + std::string(77, ' ')).substr(0, 77));
}

TEST(Transmit, WritesTheSettingsInTheirOrderAndTheNumberLastBeforeDialling) {
  struct Case {
    uint8_t byte110, byte111;
    uint8_t letter11, letter12;  // the dial letters, before the number covers them
  };
  // A nonzero byte 110 turns the first letter from T to P, and a nonzero byte 111 turns the second
  // from W to a blank. The values 1, 5 and 9 show that only zero or not zero matters.
  const Case kCases[] = {{0, 0, 'T', 'W'}, {1, 0, 'P', 'W'}, {0, 9, 'T', ' '}, {5, 5, 'P', ' '}};
  for (const Case& c : kCases) {
    Demo d;
    // Empty but present: without the document nothing would be posted, and there would be no
    // dialling to look at.
    d.files.files["testfax.doc"] = {};
    std::vector<uint8_t> config(134, 0);
    config[110] = c.byte110;
    config[111] = c.byte111;
    d.files.files["config.fax"] = config;
    d.Board().Answer(board::XMIT_INIT, board::ERROR).Answer(board::ERROR_CLEAR, board::IDLE);
    d.Choose(1);
    d.Run("5551234");
    // The window writes from the first setting up to XMIT_INIT, in order.
    std::vector<std::string> writes;
    bool started = false;
    // Each write becomes a short text: offset=value for a byte, offset:value for a word and
    // offset+length for a copied block. Recording starts at AFTER_FONT and stops at the first
    // COMMAND after it.
    for (const test::Event& e : d.memory.Transcript()) {
      if (e.access == test::Access::WRITE_BYTE && e.offset == board::AFTER_FONT) started = true;
      if (!started) continue;
      if (e.access == test::Access::WRITE_BYTE) {
        writes.push_back(std::to_string(e.offset) + "=" + std::to_string(e.value));
        if (e.offset == board::COMMAND) break;
      } else if (e.access == test::Access::WRITE_WORD) {
        writes.push_back(std::to_string(e.offset) + ":" + std::to_string(e.value));
      } else if (e.access == test::Access::COPY_IN) {
        writes.push_back(std::to_string(e.offset) + "+" + std::to_string(e.length));
      }
    }
    // The order is the point. 72:0 is one word that clears bytes 72 and 73, and 11+8 is the seven
    // digits and their zero, which go over the dial letters at 11 and 12. COMMAND, 5=1, comes
    // last, since it hands the window to the board.
    const std::vector<std::string> expected{
        "9=0",  "7=0",  "11=" + std::to_string(c.letter11), "12=" + std::to_string(c.letter12),
        "74=0", "10=0", "83=0", "8=0", "80=3", "72:0", "11+8", "5=1"};
    EXPECT_EQ(writes, expected) << int(c.byte110) << "," << int(c.byte111);
  }
}

TEST(Transmit, TheHeaderLineReplacesALongNumberOnRow18) {
  Demo d;
  d.files.files["testfax.doc"] = {};
  test::ScreenGrid at_header;
  d.Board()
      .Answer(board::XMIT_INIT, board::BOARD_ACK)
      .Then({board::PC_ACK, board::LOAD_DATA, [&](board::Mailbox&) { at_header = d.screen; }})
      .Answer(board::EOT, board::BOARD_ACK)
      .Silent(board::IDLE);
  // Long enough to reach the right edge. The 60 characters of the header end in column 74, so
  // digits would remain in 75 to 78 if the row were not blanked first.
  const std::string number(70, '7');
  d.Choose(1);
  d.Run(number.c_str());
  // Columns 15 to 78 were blanked first; column 79 is not the number's to keep
  // or the header's to clear.
  EXPECT_EQ(at_header.Text(18, 15, 60), kHeader);
  EXPECT_TRUE(at_header.IsBlank(18, 75, 18, 78));
  EXPECT_EQ(at_header.Text(18, 2, 13), "BUFFER_AREA: ");
}

TEST(Transmit, TelephoneNumberGoesIntoTheWindowCutAt45BytesAndOnRow18ClippedAtTheEdge) {
  for (std::size_t length : {10u, 44u, 45u, 50u, 70u}) {
    Demo d;
    d.files.files["testfax.doc"] = {};
    test::ScreenGrid at_dial;
    test::ScriptedBoard& b = d.Board();
    // Marks the 61 bytes from 11 to 71, so that those the program leaves alone can be told from
    // those it writes.
    for (uint16_t offset = board::TEXT_AREA; offset < 72; ++offset) {
      d.memory.At(test::BOARD_SEGMENT, offset) = 0xEE;
    }
    b.Then({board::XMIT_INIT, board::ERROR, [&](board::Mailbox&) { at_dial = d.screen; }})
        .Answer(board::ERROR_CLEAR, board::IDLE);
    std::string number;
    // Shifts each group of ten, so that text displaced by ten places does not match: character 0
    // is '0', 10 is 'A', 20 is 'R' and 30 is '0' again.
    for (std::size_t i = 0; i < length; ++i) number += static_cast<char>('0' + i % 10 + (i / 10) % 3 * 17);
    d.Choose(1);
    d.Run(number.c_str());

    std::vector<uint8_t> text = d.board->TakenCodes().at(1).TextArea();
    // The limit of 45 counts the closing zero. Ten digits take 11 bytes and 44 take all 45, while
    // from 45 digits on the bytes hold digits alone, with no zero after them.
    std::size_t copied = std::min<std::size_t>(length + 1, 45);
    for (std::size_t i = 0; i < 61; ++i) {
      uint8_t expected = i < length && i < copied ? number[i] : i == length ? 0 : 0xEE;
      if (i >= copied) expected = 0xEE;
      ASSERT_EQ(text[i], expected) << "length " << length << ", byte " << 11 + i;
    }
    // From column 15 to column 79 there is room for 65 characters, so the number of 70 loses its
    // last five on the screen.
    std::size_t shown = std::min<std::size_t>(length, 65);
    EXPECT_EQ(at_dial.Text(18, 2, 12), "BUFFER_AREA:");
    EXPECT_EQ(at_dial.Text(18, 15, static_cast<int>(shown)), number.substr(0, shown));
    if (shown < 64) {
      EXPECT_EQ(at_dial.Char(18, static_cast<int>(15 + shown)), ' ');
    }
    EXPECT_EQ(d.screen.WritesOffScreen(), 0);
  }
}

TEST(Transmit, ErrorAfterDialIsClearedAndTheExchangeEndsOnIdle) {
  Demo d;
  d.files.files["testfax.doc"] = test::Pattern(10, 1);
  d.Board().Answer(board::XMIT_INIT, board::ERROR).Answer(board::ERROR_CLEAR, board::IDLE);
  d.Choose(1);
  EXPECT_EQ(d.Run(), 0);
  // The board's own IDLE ends the exchange here, so the program posts none after ERROR_CLEAR. The
  // error leaves no log line either: row 6 stays empty.
  EXPECT_EQ(d.Posted(), (std::vector<uint8_t>{board::XMIT_INIT, board::ERROR_CLEAR}));
  EXPECT_TRUE(d.board->Finished());
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(Log(s, 5), "Issuing XMIT_INIT command");
  EXPECT_EQ(Log(s, 6), "");
  EXPECT_EQ(d.files.OpenCount(), 0u);
}

TEST(Transmit, ALoadDataAfterTheLastBlockGetsAnEmptyLastBlock) {
  Demo d;
  d.files.files["testfax.doc"] = test::Pattern(100, 1);
  d.Board()
      .Answer(board::XMIT_INIT, board::BOARD_ACK)
      .Answer(board::PC_ACK, board::LOAD_DATA)
      .Answer(board::EOT, board::LOAD_DATA)
      .Answer(board::EOT, board::BOARD_ACK)
      .Silent(board::IDLE);
  d.Choose(1);
  d.Run();
  std::vector<uint16_t> lengths;
  for (const test::Taken& t : d.board->TakenCodes()) {
    if (t.code == board::EOT) lengths.push_back(t.block_length);
  }
  EXPECT_EQ(lengths, (std::vector<uint16_t>{100, 0}));
  EXPECT_TRUE(d.board->Finished());
}

TEST(Transmit, AMissingDocumentPostsNothing) {
  Demo d;
  d.Board();
  d.Choose(1);
  EXPECT_EQ(d.Run(), 0);
  // The document has to be opened before XMIT_INIT is posted; otherwise the board would dial with
  // nothing to send.
  EXPECT_TRUE(d.Posted().empty());
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(s.Text(4, 2, 26), "Setting up for transmit...");
  EXPECT_EQ(s.Text(18, 2, 8), "FAX ID:A");
  EXPECT_EQ(d.Byte(board::SETTING_81), 0x30);
}

TEST(FontDownload, IsFollowedByTheTransmissionWhoseLogGoesOnBelow) {
  Demo d;
  std::vector<uint8_t> font = test::Pattern(2000, 9);
  std::vector<uint8_t> document = test::Pattern(100, 4);
  d.files.files["faxfont.1"] = font;
  d.files.files["testfax.doc"] = document;
  test::ScriptedBoard& b = d.Board();
  ScriptSending(b, board::LOAD_FONT, font.size());
  ScriptSending(b, board::XMIT_INIT, document.size());
  d.Choose(0);
  EXPECT_EQ(d.Run(), 0);

  EXPECT_EQ(d.Posted(), (std::vector<uint8_t>{board::LOAD_FONT, board::PC_ACK, board::EOT,
                                              board::IDLE, board::XMIT_INIT, board::PC_ACK,
                                              board::EOT, board::IDLE}));
  std::vector<uint8_t> sent;
  for (const test::Taken& t : DataBlocks(b, board::LOAD_FONT)) {
    std::vector<uint8_t> block = t.Block();
    sent.insert(sent.end(), block.begin(), block.end());
  }
  EXPECT_EQ(sent, font);
  ASSERT_EQ(DataBlocks(b, board::XMIT_INIT).size(), 1u);
  EXPECT_EQ(DataBlocks(b, board::XMIT_INIT)[0].Block(), document);
  // One entry at the front and the font's four codes (LOAD_FONT, PC_ACK, EOT, IDLE) come before
  // it. AFTER_FONT is 1 here and 0 in a transmission on its own.
  EXPECT_EQ(b.TakenCodes().at(5).code, board::XMIT_INIT);
  EXPECT_EQ(b.TakenCodes().at(5).Byte(board::AFTER_FONT), 1);
  ExpectNothingWrittenWhileWaiting(d.memory);

  const test::ScreenGrid& s = d.Final();
  const std::vector<std::string> log{"Issuing LOAD_FONT command", kLoadPcAck, kLoadEot, kAckIdle,
                                     "Issuing XMIT_INIT command", kAckHeader, kLoadEot, kAckIdle};
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(Log(s, 4 + static_cast<int>(i)), log[i]) << "row " << 4 + i;
  }
  EXPECT_EQ(d.files.OpenCount(), 0u);
}

TEST(FontDownload, AFullPaneScrollsRightAfterTheDialLine) {
  Demo d;
  d.files.files["faxfont.1"] = test::Pattern(9 * BLOCK + 5, 9);  // ten blocks: 11 lines
  d.files.files["testfax.doc"] = test::Pattern(5, 4);
  test::ScriptedBoard& b = d.Board();
  ScriptSending(b, board::LOAD_FONT, 9 * BLOCK + 5);
  test::ScreenGrid at_dial;
  // Written out instead of using ScriptSending, because the screen has to be copied at the answer
  // to XMIT_INIT.
  b.Then({board::XMIT_INIT, board::BOARD_ACK, [&](board::Mailbox&) { at_dial = d.screen; }})
      .Answer(board::PC_ACK, board::LOAD_DATA)
      .Answer(board::EOT, board::BOARD_ACK)
      .Silent(board::IDLE);
  d.Choose(0);
  d.Run();
  // The font's eleven lines filled rows 5-15 and the dial line row 16; the
  // pane scrolled before the board's first answer was logged.
  EXPECT_EQ(Log(at_dial, 4), kLoadPcAck);
  EXPECT_EQ(Log(at_dial, 14), kAckIdle);
  EXPECT_EQ(Log(at_dial, 15), "Issuing XMIT_INIT command");
  EXPECT_EQ(Log(at_dial, 16), "");
  // From then on every line is written on row 16 and scrolled up; none
  // reaches the separator on row 17.
  const test::ScreenGrid& s = d.Final();
  // Three more lines follow the dial line, and each scrolls the pane by one, which takes it from
  // row 15 to row 12.
  EXPECT_EQ(Log(s, 12), "Issuing XMIT_INIT command");
  EXPECT_EQ(Log(s, 13), kAckHeader);
  EXPECT_EQ(Log(s, 14), kLoadEot);
  EXPECT_EQ(Log(s, 15), kAckIdle);
  EXPECT_EQ(Log(s, 16), "");
  EXPECT_EQ(s.Text(17, 0, 80), "\xC3" + std::string(78, '\xC4') + "\xB4");
}

TEST(FontDownload, AnErrorIsClearedAndTheTransmissionStillFollows) {
  Demo d;
  d.files.files["faxfont.1"] = test::Pattern(100, 9);
  d.files.files["testfax.doc"] = test::Pattern(10, 4);
  test::ScriptedBoard& b = d.Board();
  b.Answer(board::LOAD_FONT, board::ERROR).Answer(board::ERROR_CLEAR, board::IDLE);
  b.Answer(board::XMIT_INIT, board::ERROR).Answer(board::ERROR_CLEAR, board::IDLE);
  d.Choose(0);
  EXPECT_EQ(d.Run(), 0);
  EXPECT_EQ(d.Posted(), (std::vector<uint8_t>{board::LOAD_FONT, board::ERROR_CLEAR,
                                              board::XMIT_INIT, board::ERROR_CLEAR}));
  EXPECT_TRUE(b.Finished());
  // AFTER_FONT is 1 even though the board refused the font: it follows from the menu choice, not
  // from a completed download. Index 3 comes after the entry at the front, LOAD_FONT and
  // ERROR_CLEAR.
  EXPECT_EQ(b.TakenCodes().at(3).Byte(board::AFTER_FONT), 1);
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(Log(s, 4), "Issuing LOAD_FONT command");
  EXPECT_EQ(Log(s, 5), "Issuing XMIT_INIT command");
  EXPECT_EQ(Log(s, 6), "");
  EXPECT_EQ(d.files.OpenCount(), 0u);
}

TEST(FontDownload, AMissingDocumentAfterTheFontPostsNothingMore) {
  Demo d;
  std::vector<uint8_t> font = test::Pattern(100, 9);
  d.files.files["faxfont.1"] = font;
  test::ScriptedBoard& b = d.Board();
  ScriptSending(b, board::LOAD_FONT, font.size());
  d.Choose(0);
  EXPECT_EQ(d.Run(), 0);
  // A font of 100 bytes fills no block, so it goes with EOT at once and no PC_ACK is posted.
  EXPECT_EQ(d.Posted(), (std::vector<uint8_t>{board::LOAD_FONT, board::EOT, board::IDLE}));
  const test::ScreenGrid& s = d.Final();
  EXPECT_EQ(Log(s, 4), "Issuing LOAD_FONT command");
  EXPECT_EQ(Log(s, 6), kAckIdle);
  EXPECT_EQ(Log(s, 7), "");
  EXPECT_EQ(s.Text(18, 2, 8), "FAX ID:A");
  EXPECT_EQ(d.files.OpenCount(), 0u);
}

TEST(FontDownload, AMissingFontFileEndsTheRunWithoutATransmission) {
  Demo d;
  d.files.files["testfax.doc"] = test::Pattern(10, 1);
  d.Board();
  d.Choose(0);
  EXPECT_EQ(d.Run(), 0);
  // The document is there, yet nothing is sent: a missing font file stops the run before the
  // transmission.
  EXPECT_TRUE(d.Posted().empty());
  const test::ScreenGrid& s = d.Final();
  // Row 4 shows only the sides of the frame, so not even the LOAD_FONT line was logged.
  EXPECT_EQ(s.Row(4), std::string("\xB3") + std::string(78, ' ') + "\xB3");
  EXPECT_EQ(s.Text(18, 2, 8), "FAX ID: ");
}

}  // namespace
}  // namespace qxfax
