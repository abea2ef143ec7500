// demokit in a real terminal (tmux) against faxboard: keys in with
// send-keys, the screen back with capture-pane.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pages/builtin_font.h"
#include "pages/font.h"
#include "pages/geometry.h"
#include "tests/pages/fax_pages.h"
#include "tests/tmux/harness.h"

namespace qxfax::tmuxtest {
namespace {

const std::u32string kTitle = U"QX Fax Programmer's Toolkit";
const std::string kBlankFramed = Row().Sides().Utf8();

std::string Top() { return Row().At(0, U"\u2552" + std::u32string(78, U'\u2550') + U"\u2555").Utf8(); }
std::string Bottom() {
  return Row().At(0, U"\u2558" + std::u32string(78, U'\u2550') + U"\u255B").Utf8();
}
std::string Separator() {
  return Row().At(0, U"\u251C" + std::u32string(78, U'\u2500') + U"\u2524").Utf8();
}
std::string Framed(int column, const std::u32string& text) { return Row().Sides().At(column, text).Utf8(); }
std::string Logged(const std::u32string& left, const std::u32string& right) {
  return Row().Sides().At(2, left).At(42, right).Utf8();
}

const std::string kLoadPcAck = Logged(U"Received LOAD_DATA from board", U"Read in data & set PC_ACK");
const std::string kLoadEot = Logged(U"Received LOAD_DATA from board", U"Read in data & set EOT");
const std::string kAckIdle = Logged(U"Recieved BOARD_ACK", U"Set board to IDLE");
const std::string kAckHeader = Logged(U"Recieved BOARD_ACK", U"Load header and PC_ACK");
const std::string kGetData = Logged(U"Received LOAD_DATA from board", U"Get data & set PC_ACK");

// The frame, title and separators, whatever the pane shows inside them.
void ExpectLayout(const Lines& s) {
  ASSERT_GE(s.size(), 24u);
  EXPECT_EQ(s[0], Top());
  EXPECT_EQ(s[1], Framed(25, kTitle));
  EXPECT_EQ(s[2], Framed(32, U"Version 1.2A"));
  for (int row : {3, 17, 21}) EXPECT_EQ(s[row], Separator()) << "row " << row;
  EXPECT_EQ(s[23], Bottom());
}

void ExpectRows(const Lines& s, int first, const std::vector<std::string>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(RowOf(s, first + i), rows[i]) << "row " << first + i;
  }
}

// A scratch folder with the files demokit reads, and faxboard serving it.
struct Stage {
  explicit Stage(std::vector<std::string> board_options = {}) { Set(board_options); }
  // With a document and font of the test's own.
  Stage(std::vector<uint8_t> document_file, std::vector<uint8_t> font_file)
      : document(std::move(document_file)), font(std::move(font_file)) {
    Set({});
  }
  void Set(const std::vector<std::string>& board_options) {
    WriteFile(dir / "config.fax", std::vector<uint8_t>(134, 0));
    WriteFile(dir / "testfax.doc", document);
    WriteFile(dir / "faxfont.1", font);
    board.emplace(dir, board_options);
  }
  // Runs demokit and waits for its prompt.
  Session& Start(const std::string& arguments = "5551234") {
    session.emplace(dir, arguments);
    prompt = session->WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
    return *session;
  }

  Scratch dir;
  std::vector<uint8_t> document = test::Noise(3000, 1);
  std::vector<uint8_t> font = test::Noise(2100, 2);
  std::optional<Faxboard> board;
  std::optional<Session> session;
  Lines prompt;
};

bool Ended(const Lines& s) { return Shows(s, "FAX ID:"); }

TEST(DemokitInTmux, ShowsTheLayoutAndTheBoardAndExitsOnEsc) {
  Stage stage;
  ASSERT_EQ(stage.board->Ready(), "ready d000 " + (stage.dir / "memory"));
  Session& demo = stage.Start();
  ExpectLayout(stage.prompt);
  ExpectRows(stage.prompt, 4,
             {kBlankFramed, Framed(6, U"Configuration file loaded.  Searching for board..."),
              kBlankFramed, Framed(6, U"Fax board found at segment d000")});
  EXPECT_EQ(RowOf(stage.prompt, 22), Framed(28, U"Press Any Key To Continue"));
  EXPECT_EQ(RowOf(stage.prompt, 24), "");

  demo.Keys({"x"});
  Lines menu = demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  ExpectRows(menu, 5,
             {Framed(6, U" Download High Res Font "), kBlankFramed,
              Framed(6, U" Transmit a Fax"), kBlankFramed, Framed(6, U" Receive a Fax")});
  EXPECT_EQ(RowOf(menu, 22),
            Framed(3, U"\u2191\u2193 -Locate Menu Entry       <Enter>-Select Entry       "
                      U"<Esc>-Exit Program"));

  demo.Keys({"Escape"});
  Lines end = demo.WaitFor(Ended);
  ExpectLayout(end);
  EXPECT_EQ(RowOf(end, 18).substr(0, 10), Framed(2, U"FAX ID:").substr(0, 10));
  EXPECT_EQ(RowOf(end, 5), Framed(6, U" Download High Res Font "));
  // The board answered INIT; the end cleared the screen, so nothing is left.
  Lines after = demo.WaitForExit();
  EXPECT_EQ(RowOf(after, 0), "EXIT=0");
  EXPECT_EQ(RowOf(after, 1), "TTY=same");
}

TEST(DemokitInTmux, TransmitsTheTestDocument) {
  Stage stage;
  Session& demo = stage.Start("5551234");
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Down", "Enter"});
  Lines end = demo.WaitFor(Ended);
  ExpectLayout(end);
  ExpectRows(end, 4,
             {Framed(2, U"Setting up for transmit..."), Framed(2, U"Issuing XMIT_INIT command"),
              kAckHeader, kLoadPcAck, kLoadEot, kAckIdle, kBlankFramed});
  // "FAX ID:" and the identifier over "BUFFER_AREA:" and the header line.
  EXPECT_EQ(RowOf(end, 18).substr(0, 12), Framed(2, U"FAX ID:A").substr(0, 12));
  EXPECT_NE(RowOf(end, 18).find("Toolkit"), std::string::npos);
  Lines after = demo.WaitForExit();
  EXPECT_EQ(RowOf(after, 0), "EXIT=0");
  EXPECT_EQ(RowOf(after, 1), "TTY=same");
  // The fax's bytes, beside the pages the board set of them.
  EXPECT_EQ(ReadFile(stage.dir / "outbox/fax-0001.bin"), stage.document);
}

// Each change of the screen goes to the terminal once: a character written
// cell by cell with the terminal brought up to date after each went out as
// "F\bF": itself, a backspace to put the cursor back on it, and itself again
// to move on. The screen looked right; the link carried twice the bytes.
TEST(DemokitInTmux, SendsEachScreenChangeToTheTerminalOnce) {
  Stage stage;
  const std::string record = stage.dir / "terminal.bytes";
  stage.session.emplace(stage.dir, "5551234", 80, 25, record);
  Session& demo = *stage.session;
  demo.WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Escape"});
  demo.WaitForExit();
  std::vector<uint8_t> bytes = ReadFile(record);
  std::string sent(bytes.begin(), bytes.end());
  // The title and a menu entry go out whole, in one piece each.
  EXPECT_NE(sent.find("QX Fax Programmer's Toolkit"), std::string::npos);
  EXPECT_NE(sent.find("Download High Res Font"), std::string::npos);
  // A character sent again after a backspace only steps the cursor on where
  // one piece of drawing met the next; a few such steps, not one a cell.
  std::size_t doubled = 0;
  for (std::size_t i = 2; i < sent.size(); ++i) {
    if (sent[i - 1] == '\b' && sent[i] == sent[i - 2] && sent[i] > ' ') ++doubled;
  }
  EXPECT_LT(doubled, 10u) << sent.size() << " bytes in all";
}

// A terminal sends Alt+X as Esc and x. As on a PC it is 0 and a scan code,
// which the menu takes as no key of its own: the menu stays, and Down and
// Enter then choose the transmission.
TEST(DemokitInTmux, AltWithALetterIsNoEsc) {
  Stage stage;
  Session& demo = stage.Start();
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"M-x", "Down", "Enter"});
  Lines after = demo.WaitFor([](const Lines& s) {
    return Shows(s, "Setting up for transmit...") || Ended(s) || Shows(s, "TTY=");
  });
  EXPECT_TRUE(Shows(after, "Setting up for transmit...")) << RowOf(after, 18);
  demo.WaitForExit();
}

TEST(DemokitInTmux, ControlBytesOfTheNumberAreShownNeverObeyed) {
  // Dialling takes a while, so the number stands on row 18 long enough to read.
  Stage stage({"--dial-seconds", "5"});
  Session& demo = stage.Start("\"$(printf '\\033[2J\\033[31mRED\\007\\r\\nEND')\"");
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Down", "Enter"});
  // Esc, BEL, CR and LF as their code page 437 glyphs; the screen not cleared.
  const std::string number =
      Framed(2, U"BUFFER_AREA: \u2190[2J\u2190[31mRED\u2022\u266A\u25D9END");
  const std::string dialled = Framed(2, U"Issuing XMIT_INIT command");
  // "BUFFER_AREA:" is drawn before the number and the dial line after it: a
  // loaded machine can show one without the other, so wait for both, or for
  // the header line that follows them.
  Lines dialling = demo.WaitFor([&](const Lines& s) {
    return (RowOf(s, 18) == number && RowOf(s, 5) == dialled) || Shows(s, "Toolkit") ||
           Shows(s, "TTY=");
  });
  EXPECT_EQ(RowOf(dialling, 18), number);
  ExpectLayout(dialling);
  EXPECT_EQ(RowOf(dialling, 5), dialled);
  demo.WaitForExit();
}

TEST(DemokitInTmux, DownloadsTheFontThenTransmits) {
  Stage stage;
  Session& demo = stage.Start();
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Enter"});
  Lines end = demo.WaitFor(Ended);
  ExpectLayout(end);
  ExpectRows(end, 4,
             {Framed(2, U"Issuing LOAD_FONT command"), kLoadPcAck, kLoadEot, kAckIdle,
              Framed(2, U"Issuing XMIT_INIT command"), kAckHeader, kLoadPcAck, kLoadEot, kAckIdle,
              kBlankFramed});
  demo.WaitForExit();
  std::vector<std::string> fonts = FilesStartingWith(stage.dir / "outbox", "font-");
  ASSERT_EQ(fonts.size(), 3u);  // the font, its record and the record's JSON twin
  EXPECT_EQ(ReadFile(stage.dir / ("outbox/" + fonts[0])), stage.font);
  EXPECT_EQ(ReadFile(stage.dir / "outbox/fax-0001.bin"), stage.document);
}

// The first entry downloads a board font: the board sets the test document
// that follows in it, not in its built-in font. (A font of two blocks, since
// demokit takes a second a block; faxrender's tests set pages in the
// demonstration's own faxfont.1.)
TEST(DemokitInTmux, TheDownloadedFontSetsThePagesOfTheTransmission) {
  pages::Font font = test::CheckerboardFont();
  const std::string text = "QQ\r\n\fsecond page";
  Stage stage(std::vector<uint8_t>(text.begin(), text.end()), pages::FontBytes(font));
  Session& demo = stage.Start();
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Enter"});
  demo.WaitFor(Ended);
  demo.WaitForExit();
  // A board that stops sets the pages still waiting first.
  stage.board.reset();
  auto tiff = test::ReadTiffPages(stage.dir / "outbox/fax-0001.tif");
  ASSERT_EQ(tiff.size(), 2u);
  auto g = pages::MakeGeometry(font, pages::Resolution::FINE, pages::Paper::A4);
  EXPECT_TRUE(test::ShowsGlyph(tiff[0], g, font, 0, 0, 'Q'));
  EXPECT_TRUE(test::ShowsGlyph(tiff[0], g, font, 0, 1, 'Q'));
  EXPECT_FALSE(test::ShowsGlyph(tiff[0], g, pages::BuiltinFont(), 0, 0, 'Q'));
  std::string record;
  for (uint8_t c : ReadFile(stage.dir / "outbox/fax-0001.txt")) record += static_cast<char>(c);
  EXPECT_NE(record.find("pages: 2 pages (A4, fine, the downloaded font font-0001.bin)"),
            std::string::npos)
      << record;
}

TEST(DemokitInTmux, ReceivesACallIntoOneFileAStretch) {
  Scratch in;
  std::vector<uint8_t> first = test::Noise(4100, 3);
  std::vector<uint8_t> second = test::Noise(700, 4);
  WriteFile(in / "one", first);
  WriteFile(in / "two", second);
  Stage stage({"--remote-id", "FAR AWAY 123", "--incoming", in / "one", in / "two"});
  Session& demo = stage.Start();
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Up", "Enter"});
  // The identifier is drawn just after "FAX ID:", and the screen is cleared
  // three seconds later: wait for the whole row.
  const std::string identified = Framed(2, U"FAX ID: FAR AWAY 123");
  Lines end = demo.WaitFor(
      [&](const Lines& s) { return RowOf(s, 18) == identified || Shows(s, "TTY="); });
  ExpectLayout(end);
  EXPECT_EQ(RowOf(end, 4), Framed(2, U"Waiting for RECV_INIT..."));
  EXPECT_EQ(RowOf(end, 5), Framed(2, U"Recieved RECV_INIT...  Create file & issue PC_ACK"));
  EXPECT_EQ(RowOf(end, 6), kGetData);
  EXPECT_EQ(RowOf(end, 18), identified);
  Lines after = demo.WaitForExit();
  EXPECT_EQ(RowOf(after, 0), "EXIT=0");
  EXPECT_EQ(ReadFile(stage.dir / "recvfax.1"), first);
  EXPECT_EQ(ReadFile(stage.dir / "recvfax.2"), second);
}

TEST(DemokitInTmux, ABoardFaultLeavesItsScreenReadableAfterExit) {
  Stage stage({"--init-answer", "bad-rom"});
  Session demo(stage.dir, "5551234", 80, 40);
  Lines after = demo.WaitForExit();
  ExpectLayout(after);
  EXPECT_EQ(RowOf(after, 7), Framed(6, U"Fax board found at segment d000"));
  EXPECT_EQ(RowOf(after, 8), Row().At(0, U"Fax Board Error").At(79, U"\u2502").Utf8());
  EXPECT_EQ(RowOf(after, 24), "EXIT=0");
  EXPECT_EQ(RowOf(after, 25), "TTY=same");
}

TEST(DemokitInTmux, CtrlCGivesTheTerminalBackWithTheScreenReadable) {
  Stage stage;
  Session demo(stage.dir, "5551234", 80, 40);
  demo.WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"C-c"});
  Lines after = demo.WaitForExit();
  ExpectLayout(after);
  EXPECT_EQ(RowOf(after, 9), Framed(6, U" Receive a Fax"));
  EXPECT_EQ(RowOf(after, 24), "EXIT=130");
  EXPECT_EQ(RowOf(after, 25), "TTY=same");
}

TEST(DemokitInTmux, ATerminalTooSmallGetsAMessageInsteadOfAScreen) {
  Stage stage;
  Session demo(stage.dir, "5551234 2>&1", 70, 20);
  Lines after = demo.WaitForExit();
  EXPECT_EQ(RowOf(after, 0),
            "demokit: needs a terminal of at least 80 x 25; this one is 70 x 20");
  EXPECT_EQ(RowOf(after, 1), "EXIT=1");
  EXPECT_EQ(RowOf(after, 2), "TTY=same");
}

// Without faxboard there is no board; the line that says so waits until the
// screen is given back, where it is not drawn over, and stands below it.
TEST(DemokitInTmux, TheHintAboutAMissingBoardComesAfterTheScreen) {
  Scratch dir;
  WriteFile(dir / "config.fax", std::vector<uint8_t>(134, 0));
  Session demo(dir, "5551234 2>hint.txt");
  demo.WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
  EXPECT_TRUE(ReadFile(dir / "hint.txt").empty());
  demo.Keys({"x"});
  demo.WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
  demo.Keys({"Escape"});
  demo.WaitForExit();
  std::vector<uint8_t> hint = ReadFile(dir / "hint.txt");
  EXPECT_EQ(std::string(hint.begin(), hint.end()),
            "demokit: no memory image at " + (dir / "memory") + "; is faxboard running?\n");
}

TEST(DemokitWithoutTerminal, UsageAndMessagesArePlainLinesOnStandardOutput) {
  struct Case {
    const char* name;
    const char* arguments;
    bool config;
    std::string output;
    std::string errors;  // "DIR" stands for the run's working directory
    int status;
  };
  const Case kCases[] = {
      {"no_argument", "", true,
       "\r\nNo Telephone number was specified on the command line\r\n"
       "Usage: DEMOKIT telephone #\r\n\r\n",
       "", 0},
      // The message is the DOS program's; the line on standard error says
      // where it looked.
      {"no_config", "5551234", false, "\r\nCould not locate CONFIG.FAX\r\n",
       "demokit: no DIR/config.fax (it is read from the working directory)\n", 0},
      {"no_terminal", "5551234", true, "",
       "demokit: needs a terminal (standard input and output) to draw its screen\n", 1},
  };
  for (const Case& c : kCases) {
    Scratch dir;
    if (c.config) WriteFile(dir / "config.fax", std::vector<uint8_t>(134, 0));
    int status = 0;
    std::string output = RunShell("cd " + Quote(dir.Path()) + " && QXFAX_MEMORY=" +
                                      Quote(dir / "memory") + " " + Quote(DEMOKIT_PATH) + " " +
                                      c.arguments + " </dev/null 2>errors.txt",
                                  status);
    // There is no image, but none of these runs looks for a board, so
    // nothing is said about one.
    EXPECT_EQ(output, c.output) << c.name;
    std::vector<uint8_t> said = ReadFile(dir / "errors.txt");
    std::string errors = c.errors;
    if (std::size_t at = errors.find("DIR"); at != std::string::npos) errors.replace(at, 3, dir.Path());
    EXPECT_EQ(std::string(said.begin(), said.end()), errors) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace qxfax::tmuxtest
