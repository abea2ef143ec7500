#include "faxcmd/receive_fax.h"

#include "board/codes.h"
#include "faxcmd/send_command.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace qxfax::faxcmd {

namespace {

// Waits for the board to report a call, watching the keyboard between
// reads; returns false when the user pressed Esc.
bool WaitForCall(Session& session) {
  for (;;) {
    if (session.mailbox.ReadCommand() == board::RECV_INIT) return true;
    if (!session.keyboard.KeyWaiting()) continue;
    // Any other key is taken out of the way, so that it cannot stand in
    // front of an Esc pressed later.
    uint16_t key = session.keyboard.ReadKey();
    if ((key & 0xFF) == platform::KEY_ESC) return false;
  }
}

// Writes the block that came with the board's answer straight from the
// window to the file; returns false when not all of it was stored.
bool StoreBlock(Session& session, platform::ScopedFile& file) {
  uint16_t length = session.mailbox.ReadWord(board::BLOCK_LENGTH);
  // A board that claims more than the buffer holds gets only the buffer
  // taken: nothing behind byte 2047 is ever read.
  if (length > board::DATA_BUFFER_LENGTH) length = board::DATA_BUFFER_LENGTH;
  if (length == 0) return true;
  std::span<uint8_t> block = session.mailbox.Direct(board::DATA_BUFFER, length);
  if (block.size() != length) return false;
  // A short count is a full disk: the rest of the block would be lost.
  return file.Write(block) == length;
}

// Takes blocks until the board ends the stretch or the exchange fails;
// returns how it ended. The file stays open for the caller to close.
ReceiveOutcome TakeBlocks(Session& session, platform::ScopedFile& file,
                          std::span<uint8_t, STATION_BUFFER_LENGTH> station, bool remote_id_taken) {
  board::Mailbox& mailbox = session.mailbox;
  for (;;) {
    uint16_t answer = PostAndWait(session, board::PC_ACK);
    if (answer != board::LOAD_DATA && answer != board::EOP && answer != board::EOT) {
      return {ReceiveEnd::BOARD_FAILED, mailbox.Read(board::RESULT)};
    }
    if (!remote_id_taken) {
      // The board has put the caller's identifier in place by its first
      // answer; later blocks may use the text area for other things.
      mailbox.CopyOut(board::TEXT_AREA, station.first(board::STATION_ID_LENGTH));
      station[board::STATION_ID_LENGTH] = 0;
      remote_id_taken = true;
    }
    if (!StoreBlock(session, file)) return {ReceiveEnd::WRITE_FAILED, 0};
    uint8_t code = mailbox.ReadCommand();
    if (code == board::LOAD_DATA) continue;
    if (code == board::EOP) return {ReceiveEnd::STRETCH_DONE, 0};
    if (code == board::EOT) {
      // The last block is stored: acknowledge it and end the exchange.
      PostAndWait(session, board::PC_ACK);
      Post(session, board::IDLE);
      return {ReceiveEnd::RECEIVED, 0};
    }
    // The answer changed under us while the block was stored: no board
    // that works does that, and only a real EOP may open another file.
    return {ReceiveEnd::BOARD_FAILED, mailbox.Read(board::RESULT)};
  }
}

}  // namespace

ReceiveOutcome ReceiveFax(Session& session, const char* dos_name,
                          std::span<uint8_t, STATION_BUFFER_LENGTH> station, int16_t mode) {
  board::Mailbox& mailbox = session.mailbox;
  if (mode != RECEIVE_CONTINUE) {
    if (mode == RECEIVE_POST_INIT) {
      PostAndWait(session, board::RECV_INIT);
    } else {
      mailbox.Write(board::RECEIVE_SETTING, static_cast<uint8_t>(mode & 0xFF));
      if (!WaitForCall(session)) return {ReceiveEnd::CANCELLED, 0};
    }
    mailbox.CopyIn(board::TEXT_AREA, station.first(board::STATION_ID_LENGTH));
  }

  platform::ScopedFile file(session.files, session.files.Create(dos_name));
  if (!file.IsOpen()) return {ReceiveEnd::CREATE_FAILED, 0};
  // A continuation goes on with the call whose identifier is already known.
  ReceiveOutcome outcome = TakeBlocks(session, file, station, mode == RECEIVE_CONTINUE);
  // Some disks (a full quota, a network file system) tell only at the close
  // that the data did not all get stored: a stretch that ended well has then
  // failed all the same. A failure already on hand stays the one reported.
  bool closed = file.Close() == 0;
  bool ended_well = outcome.end == ReceiveEnd::STRETCH_DONE || outcome.end == ReceiveEnd::RECEIVED;
  if (!closed && ended_well) return {ReceiveEnd::WRITE_FAILED, 0};
  return outcome;
}

}  // namespace qxfax::faxcmd
