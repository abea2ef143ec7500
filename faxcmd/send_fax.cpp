#include "faxcmd/send_fax.h"

#include "board/codes.h"
#include "faxcmd/send_command.h"
#include "platform/files.h"

namespace qxfax::faxcmd {

namespace {

// Returns the length of a zero-terminated text, looking no further than
// limit + 1 characters.
std::size_t BoundedLength(const char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n <= limit && text[n] != '\0') ++n;
  return n;
}

// Returns the code in the low 8 bits of an argument word.
uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

// Dials number; returns SEND_OK when the board answered BOARD_ACK, else
// SEND_DIAL_ERROR.
uint16_t Dial(Session& session, const char* number) {
  // A number that would run out of TEXT_AREA with its zero byte is not
  // dialled at all: the board would dial a number cut short.
  std::size_t length = BoundedLength(number, MAX_DIAL_LENGTH);
  if (length > MAX_DIAL_LENGTH) return SEND_DIAL_ERROR;
  session.mailbox.CopyIn(board::TEXT_AREA,
                         {reinterpret_cast<const uint8_t*>(number), length + 1});
  return PostAndWait(session, board::XMIT_INIT) == board::BOARD_ACK ? SEND_OK : SEND_DIAL_ERROR;
}

// Hands over the header line; returns SEND_OK when the board asked for the
// first block, else SEND_LOAD_ERROR.
uint16_t LoadHeader(Session& session, std::span<const uint8_t, HEADER_LINE_LENGTH> header) {
  session.mailbox.CopyIn(board::TEXT_AREA, header);
  return PostAndWait(session, board::PC_ACK) == board::LOAD_DATA ? SEND_OK : SEND_LOAD_ERROR;
}

// Hands over the file block by block, ending with final_code; returns an
// outcome of SendFax. The file stays open for the caller to close.
uint16_t SendBlocks(Session& session, platform::ScopedFile& file, uint8_t final_code) {
  board::Mailbox& mailbox = session.mailbox;
  for (;;) {
    // The file is read straight into the window: the block never passes
    // through memory of ours.
    std::span<uint8_t> block = mailbox.Direct(board::DATA_BUFFER, board::DATA_BUFFER_LENGTH);
    int32_t count = block.size() == board::DATA_BUFFER_LENGTH ? file.Read(block) : -1;
    if (count < 0) return SEND_READ_ERROR;
    mailbox.WriteWord(board::BLOCK_LENGTH, static_cast<uint16_t>(count));
    if (count == board::DATA_BUFFER_LENGTH) {
      if (PostAndWait(session, board::PC_ACK) != board::LOAD_DATA) return SEND_LOAD_ERROR;
      continue;
    }
    // Only a short read tells the end of the file, so a file that is a
    // whole number of blocks long ends with an empty one.
    uint8_t expected = final_code == board::EOT ? board::BOARD_ACK : board::LOAD_DATA;
    if (PostAndWait(session, final_code) == expected) return SEND_OK;
    // The board's RESULT says why, unless it tells of a good end (a last
    // block the board did not take is never "Transmit Ok") or holds one of
    // our own codes, which the board never writes: a window that reads as an
    // empty bus, the board gone, gives 0xFF, and the file is not to blame.
    uint8_t result = mailbox.Read(board::RESULT);
    return IsBoardFailure(result) ? result : SEND_LOAD_ERROR;
  }
}

}  // namespace

uint16_t SendFax(Session& session, const char* number,
                 std::span<const uint8_t, HEADER_LINE_LENGTH> header, const char* dos_name,
                 uint16_t byte8, uint16_t final_command) {
  session.mailbox.Write(board::SETTING_7, 0);
  session.mailbox.Write(board::SETTING_8, Low(byte8));

  // Only read from, so a failing close loses nothing: every way out closes
  // it quietly.
  platform::ScopedFile file(session.files, session.files.Open(dos_name));
  if (!file.IsOpen()) return SEND_CANT_OPEN;

  // Without a number the board is already waiting for data.
  if (number != nullptr) {
    if (uint16_t failure = Dial(session, number); failure != SEND_OK) return failure;
    if (uint16_t failure = LoadHeader(session, header); failure != SEND_OK) return failure;
  }
  return SendBlocks(session, file, Low(final_command));
}

}  // namespace qxfax::faxcmd
