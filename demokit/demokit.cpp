#include "demokit/demokit.h"

#include <array>

#include "board/codes.h"
#include "board/locate.h"
#include "demokit/delay.h"
#include "demokit/layout.h"
#include "demokit/menu.h"
#include "demokit/receive.h"
#include "demokit/session.h"
#include "demokit/texts.h"
#include "demokit/transmit.h"

namespace qxfax::demokit {

namespace {

// The reset wait gives up after five polls that still find INIT, a board
// that never answered; a board that shows some other code is given about
// half a minute of polls on top, since it may yet answer.
constexpr int16_t RESET_INIT_POLLS = 5;
constexpr int16_t RESET_OTHER_POLLS = 30;
constexpr int16_t FINAL_HOLD_SECONDS = 3;

enum class Reset { READY, FAULT };

// Returns false when the run ends here, without a usable record.
bool LoadConfiguration(Session& s) {
  platform::Files& files = s.services.files;
  int handle = files.Open(CONFIG_FILE);
  if (handle < 0) {
    s.Say("\r\nCould not locate CONFIG.FAX\r\n");
    return false;
  }
  // A read that fails outright tells no more than one that finds nothing.
  int32_t got = files.Read(handle, s.record);
  files.Close(handle);
  if (got <= 0) {
    s.Say("\r\nError reading CONFIG.FAX\r\n");
    return false;
  }
  return true;
}

void LayOutScreen(Session& s) {
  TextScreen& screen = s.screen;
  screen.ClearScreen();
  s.laid_out = true;
  screen.TextAttribute = ATTR_FRAME;
  screen.DrawFrame(FRAME_TOP, FRAME_LEFT, FRAME_BOTTOM, FRAME_RIGHT);
  for (int16_t row : {HEADING_SEPARATOR_ROW, PANE_SEPARATOR_ROW, HELP_SEPARATOR_ROW}) {
    screen.DrawSeparator(row, FRAME_LEFT, FRAME_WIDTH);
  }
  screen.TextAttribute = ATTR_TITLE;
  screen.PutText(TITLE_ROW, TITLE_COLUMN, "QX Fax Programmer's Toolkit");
  screen.PutText(VERSION_ROW, VERSION_COLUMN, "Version 1.2A");
  screen.TextAttribute = ATTR_NORMAL;
}

// Writes the segment in lower-case hexadecimal without leading zeros.
void SaySegment(Session& s, uint16_t segment) {
  constexpr char DIGITS[] = "0123456789abcdef";
  std::array<char, 4> text{};
  std::size_t length = 0;
  for (int shift = 12; shift >= 0; shift -= 4) {
    uint8_t digit = (segment >> shift) & 0xF;
    if (digit != 0 || length != 0 || shift == 0) text[length++] = DIGITS[digit];
  }
  s.Say({text.data(), length});
}

bool IsFault(uint8_t code) {
  return code == board::BAD_RAM || code == board::BAD_ROM || code == board::BOARD_FAULT;
}

// Returns Fault when the board reported one (its message is on the screen),
// else Ready, whether the board answered or the wait ran out.
Reset ResetBoard(Session& s) {
  board::Mailbox window = s.Window();
  // The board acts on INIT, the later of the two.
  window.PostCommand(board::ERROR_CLEAR);
  window.PostCommand(board::INIT);
  // Only the polls that still find INIT count toward the five; those that
  // find another code count apart, so that such a board still gets its
  // GOOD_INIT answered with IDLE, and one that keeps the code ends the wait.
  int16_t init_polls = 0;
  int16_t other_polls = 0;
  for (;;) {
    uint8_t code = window.ReadCommand();
    bool done = false;
    if (code == board::GOOD_INIT) {
      window.PostCommand(board::IDLE);
      done = true;
    } else if (IsFault(code)) {
      s.Say("\r\nFax Board Error\r\n");
      return Reset::FAULT;
    } else if (code == board::INIT) {
      done = ++init_polls >= RESET_INIT_POLLS;
    } else {
      done = ++other_polls >= RESET_OTHER_POLLS;
    }
    Delay(s.services.ticks, 1);
    if (done) return Reset::READY;
  }
}

void RunExchange(Session& s, int16_t choice) {
  if (choice < 0) return;
  if (!s.BoardFound()) {
    s.pane.Status(LOG_STATUS_NO_BOARD);
    return;
  }
  switch (choice) {
    case 0:
      if (FontDownload(s)) Transmission(s, true);
      break;
    case 1:
      Transmission(s, false);
      break;
    default:
      Reception(s);
      break;
  }
}

void CommonEnd(Session& s) {
  s.screen.PutText(INFO_ROW, FAX_ID_LABEL_COLUMN, "FAX ID:");
  if (s.BoardFound()) {
    // The identifier the board left behind, cut at its first zero byte and
    // at 20 characters.
    board::Mailbox window = s.Window();
    std::span<uint8_t> id(s.block.data(), board::STATION_ID_LENGTH + 1);
    window.CopyOut(board::TEXT_AREA, id.first(board::STATION_ID_LENGTH));
    id[board::STATION_ID_LENGTH] = 0;
    s.screen.PutText(INFO_ROW, FAX_ID_COLUMN, reinterpret_cast<const char*>(id.data()));
    window.Write(board::SETTING_81, 0x30);
  }
  Delay(s.services.ticks, FINAL_HOLD_SECONDS);
  s.screen.SetCursor(HOME_ROW, HOME_COLUMN);
  s.screen.ClearScreen();
}

}  // namespace

int DemokitMain(const Services& services, const char* telephone) {
  Session s(services, telephone);
  if (telephone == nullptr) {
    s.Say("\r\nNo Telephone number was specified on the command line\r\n");
    s.Say("Usage: DEMOKIT telephone #\r\n\r\n");
    return 0;
  }
  if (!LoadConfiguration(s)) return 0;

  LayOutScreen(s);
  s.screen.SetCursor(CONFIG_LOADED_ROW, STARTUP_COLUMN);
  s.Say("Configuration file loaded.  Searching for board...");

  s.segment = board::LocateBoard(services.memory, 0);
  if (s.BoardFound()) {
    s.screen.SetCursor(BOARD_FOUND_ROW, STARTUP_COLUMN);
    s.Say("Fax board found at segment ");
    SaySegment(s, s.segment);
    if (ResetBoard(s) == Reset::FAULT) return 0;
  }

  s.screen.SetCursor(PROMPT_ROW, PROMPT_COLUMN);
  s.Say("Press Any Key To Continue");
  services.keyboard.ReadChar();

  s.pane.LogRow = 0;
  RunExchange(s, MenuSelect(s.screen, services.keyboard, 0));
  CommonEnd(s);
  return 0;
}

}  // namespace qxfax::demokit
