#include "demokit/transmit.h"

#include <cstring>

#include "board/codes.h"
#include "demokit/delay.h"
#include "demokit/layout.h"
#include "demokit/texts.h"
#include "platform/files.h"

namespace qxfax::demokit {

namespace {

constexpr char FONT_NAME[] = "faxfont.1";
constexpr char DOCUMENT_NAME[] = "testfax.doc";
constexpr std::size_t NUMBER_BYTES = 45;  // bytes 11 to 55 at most

// Places the next block of the file in DATA_BUFFER with its length; returns
// true when it is the last one. A failed read, and one after the file was
// closed, count as an empty last block.
bool BlockStep(Session& s, platform::ScopedFile& source) {
  int32_t n = source.Read(s.block);
  if (n < 0) n = 0;
  if (n > board::DATA_BUFFER_LENGTH) n = board::DATA_BUFFER_LENGTH;
  const auto length = static_cast<uint16_t>(n);
  board::Mailbox window = s.Window();
  window.CopyIn(board::DATA_BUFFER, std::span<const uint8_t>(s.block).first(length));
  window.WriteWord(board::BLOCK_LENGTH, length);
  return length < board::DATA_BUFFER_LENGTH;
}

// Ends a poll step: trim the log, give the board a second, and see whether
// the exchange is over.
bool StepDone(Session& s) {
  s.pane.TrimLog();
  Delay(s.services.ticks, 1);
  return s.Window().ReadCommand() == board::IDLE;
}

void ProgramSettings(Session& s, bool after_font) {
  board::Mailbox w = s.Window();
  const board::ConfigRecord& r = s.record;
  w.Write(board::AFTER_FONT, after_font ? 1 : 0);
  w.Write(board::SETTING_7, 0);
  // The dial letters: pulse or tone, wait for the dial tone or not. The
  // number copied below covers both, as it always has.
  w.Write(board::TEXT_AREA, r[board::REC_PULSE_DIAL] != 0 ? 'P' : 'T');
  w.Write(board::TEXT_AREA + 1, r[board::REC_NO_DIAL_TONE_WAIT] != 0 ? ' ' : 'W');
  w.Write(board::SETTING_74, r[board::REC_SETTING_74]);
  w.Write(board::SETTING_10, r[board::REC_SETTING_10]);
  w.Write(board::SETTING_83, r[board::REC_SETTING_83]);
  w.Write(board::SETTING_8, 0);
  w.Write(board::SETTING_80, board::SETTING_80_VALUE);
  w.WriteWord(board::SETTING_72, 0);
  // The number and its zero, but never past byte 55: a long number is cut
  // and goes without its zero.
  std::size_t length = std::strlen(s.telephone) + 1;
  if (length > NUMBER_BYTES) length = NUMBER_BYTES;
  w.CopyIn(board::TEXT_AREA,
           {reinterpret_cast<const uint8_t*>(s.telephone), length});
}

}  // namespace

bool FontDownload(Session& s) {
  // Only read from: every close of it may be a quiet one.
  platform::ScopedFile font(s.services.files, s.services.files.Open(FONT_NAME));
  if (!font.IsOpen()) return false;
  LogPane& pane = s.pane;
  board::Mailbox window = s.Window();
  pane.Status(LOG_STATUS_LOAD_FONT);
  window.PostCommand(board::LOAD_FONT);
  do {
    switch (window.ReadCommand()) {
      case board::BOARD_ACK:
        window.PostCommand(board::IDLE);
        pane.Report(TextTable[TEXT_BOARD_ACK]);
        pane.Action(TextTable[TEXT_SET_IDLE]);
        break;
      case board::LOAD_DATA:
        pane.Report(TextTable[TEXT_LOAD_DATA]);
        if (BlockStep(s, font)) {
          font.Close();
          window.PostCommand(board::EOT);
          pane.Action(LOG_ACTION_EOT);
        } else {
          window.PostCommand(board::PC_ACK);
          pane.Action(LOG_ACTION_PC_ACK);
        }
        break;
      case board::ERROR:
        window.PostCommand(board::ERROR_CLEAR);
        break;
      default:
        break;  // our own last code, not yet taken up
    }
  } while (!StepDone(s));
  // The board may end the download before the last block: the guard lets
  // the file go.
  return true;
}

void Transmission(Session& s, bool after_font) {
  TextScreen& screen = s.screen;
  LogPane& pane = s.pane;
  screen.PutText(INFO_ROW, BUFFER_LABEL_COLUMN, "BUFFER_AREA:");
  if (!after_font) {
    // After a font download its lines stay, and ours continue below them.
    pane.Status(LOG_STATUS_TRANSMIT);
    pane.LogRow = 0;
  }
  platform::ScopedFile document(s.services.files, s.services.files.Open(DOCUMENT_NAME));
  if (!document.IsOpen()) return;

  ProgramSettings(s, after_font);
  // Numbers longer than the row stop at its last column; the board still
  // gets its 45 bytes.
  screen.PutText(INFO_ROW, BUFFER_TEXT_COLUMN, s.telephone, BUFFER_TEXT_ROOM);
  board::Mailbox window = s.Window();
  window.PostCommand(board::XMIT_INIT);
  uint8_t state = board::XMIT_INIT;
  pane.FullLine(LOG_LINE_XMIT_INIT);
  // Below a font download that filled the pane this line took the last row.
  // Trim now, not only at the end of the first step: a board that answers at
  // once would otherwise have that step's line written over the separator.
  pane.TrimLog();
  do {
    switch (window.ReadCommand()) {
      case board::BOARD_ACK:
        pane.Report(TextTable[TEXT_BOARD_ACK]);
        if (state == board::XMIT_INIT) {
          const char* header = TextTable[TEXT_HEADER_LINE];
          window.CopyIn(board::TEXT_AREA,
                        {reinterpret_cast<const uint8_t*>(header), HEADER_LINE_BYTES});
          screen.ClearWindow(INFO_ROW, BUFFER_TEXT_COLUMN, INFO_ROW, INSIDE_RIGHT);
          screen.PutText(INFO_ROW, BUFFER_TEXT_COLUMN, header);
          window.PostCommand(board::PC_ACK);
          pane.Action(LOG_ACTION_HEADER);
        } else {
          window.PostCommand(board::IDLE);
          pane.Action(TextTable[TEXT_SET_IDLE]);
        }
        break;
      case board::LOAD_DATA:
        pane.Report(TextTable[TEXT_LOAD_DATA]);
        if (BlockStep(s, document)) {
          window.PostCommand(board::EOT);
          state = board::EOT;
          document.Close();
          pane.Action(LOG_ACTION_EOT);
        } else {
          pane.Action(LOG_ACTION_PC_ACK);
          window.PostCommand(board::PC_ACK);
        }
        break;
      case board::ERROR:
        window.PostCommand(board::ERROR_CLEAR);
        break;
      default:
        break;
    }
  } while (!StepDone(s));
}

}  // namespace qxfax::demokit
