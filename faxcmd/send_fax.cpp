#include "faxcmd/send_fax.h"

#include "board/codes.h"
#include "faxcmd/send_command.h"

namespace qxfax::faxcmd {

namespace {

// Returns the length of a zero-terminated text, looking no further than
// limit + 1 characters.
std::size_t BoundedLength(const char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n <= limit && text[n] != '\0') ++n;
  return n;
}

uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

}  // namespace

uint16_t SendFax(Session& session, const char* number,
                 std::span<const uint8_t, HEADER_LINE_LENGTH> header, const char* dos_name,
                 uint16_t byte8, uint16_t final_command) {
  board::Mailbox& mailbox = session.mailbox;
  mailbox.Write(board::SETTING_7, 0);
  mailbox.Write(board::SETTING_8, Low(byte8));

  int file = session.files.Open(dos_name);
  if (file < 0) return board::SEND_CANT_OPEN;

  if (number != nullptr) {
    // A number that would run out of TEXT_AREA with its zero byte is not
    // dialled at all: the board would dial a number cut short.
    std::size_t length = BoundedLength(number, MAX_DIAL_LENGTH);
    if (length > MAX_DIAL_LENGTH) {
      session.files.Close(file);
      return board::SEND_DIAL_ERROR;
    }
    mailbox.CopyIn(board::TEXT_AREA,
                   {reinterpret_cast<const uint8_t*>(number), length + 1});
    if (Low(SendCommand(session, WAIT_RESPONSE | board::XMIT_INIT)) != board::BOARD_ACK) {
      session.files.Close(file);
      return board::SEND_DIAL_ERROR;
    }
    mailbox.CopyIn(board::TEXT_AREA, header);
    if (Low(SendCommand(session, WAIT_RESPONSE | board::PC_ACK)) != board::LOAD_DATA) {
      session.files.Close(file);
      return board::SEND_LOAD_ERROR;
    }
  }

  for (;;) {
    // The file is read straight into the window: the block never passes
    // through memory of ours.
    std::span<uint8_t> block = mailbox.Direct(board::DATA_BUFFER, board::DATA_BUFFER_LENGTH);
    int32_t count = block.size() == board::DATA_BUFFER_LENGTH ? session.files.Read(file, block) : -1;
    if (count < 0) {
      session.files.Close(file);
      return board::SEND_READ_ERROR;
    }
    mailbox.WriteWord(board::BLOCK_LENGTH, static_cast<uint16_t>(count));
    if (count == board::DATA_BUFFER_LENGTH) {
      if (Low(SendCommand(session, WAIT_RESPONSE | board::PC_ACK)) != board::LOAD_DATA) {
        session.files.Close(file);
        return board::SEND_LOAD_ERROR;
      }
      continue;
    }
    // Only a short read tells the end of the file, so a file that is a
    // whole number of blocks long ends with an empty one.
    uint8_t final_code = Low(final_command);
    uint8_t expected = final_code == board::EOT ? board::BOARD_ACK : board::LOAD_DATA;
    uint8_t answer = Low(SendCommand(session, WAIT_RESPONSE | final_code));
    session.files.Close(file);
    return answer == expected ? 0 : mailbox.Read(board::RESULT);
  }
}

}  // namespace qxfax::faxcmd
