#include "demokit/receive.h"

#include <array>

#include "board/codes.h"
#include "demokit/texts.h"
#include "platform/files.h"

namespace qxfax::demokit {

namespace {

constexpr char NAME_STEM[] = "recvfax.";

// The file of the stretch being received.
class Output {
 public:
  explicit Output(platform::Files& files) : files_(files), file_(files, -1) { Name(); }

  bool IsOpen() const { return file_.IsOpen(); }
  const char* FileName() const { return name_.data(); }

  // Creates (or empties) the current stretch's file; returns false on failure.
  bool Create() {
    // One still open is let go first: the name made may be its own.
    file_.Close();
    return file_.Reset(files_.Create(name_.data()));
  }
  // Appends data, opening the file first when no RECV_INIT came to open it.
  // Returns false when the file cannot be created or takes less than all.
  bool Append(std::span<const uint8_t> data) {
    if (!IsOpen() && !Create()) return false;
    if (data.empty()) return true;
    return file_.Write(data) == static_cast<int32_t>(data.size());
  }
  // Returns false when the close says that not all of the file was stored
  // (a full quota, a network file system); true when it was, or when no
  // file was open.
  bool Close() { return file_.Close() == 0; }
  // The next stretch goes into the file with the next number.
  void NextStretch() {
    ++stretch_;
    Name();
  }

 private:
  void Name() {
    std::size_t at = sizeof NAME_STEM - 1;
    for (std::size_t i = 0; i < at; ++i) name_[i] = NAME_STEM[i];
    std::array<char, 5> digits{};
    std::size_t count = 0;
    for (uint16_t n = stretch_; n != 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    while (count > 0) name_[at++] = digits[--count];
    name_[at] = '\0';
  }

  platform::Files& files_;
  platform::ScopedFile file_;
  uint16_t stretch_ = 1;
  std::array<char, sizeof NAME_STEM + 6> name_{};
};

enum class Step { IDLE, ACTED, DONE };

class Receiver {
 public:
  explicit Receiver(Session& s) : s_(s), window_(s.Window()), out_(s.services.files) {}

  void Run() {
    window_.Write(board::RECEIVE_SETTING, 1);
    s_.pane.Status(LOG_STATUS_RECEIVE);
    for (;;) {
      Step step = Poll(window_.ReadCommand());
      s_.pane.TrimLog();
      if (step == Step::DONE) break;
      // Look at the keyboard only in a step that had nothing to answer, so
      // that a call in progress is never kept waiting for it.
      if (step == Step::IDLE && EscPressed()) {
        window_.PostCommand(board::IDLE);
        break;
      }
    }
    // Left with Esc in the middle of a stretch: what came is kept, and a
    // close that loses it is said.
    if (!out_.Close()) Complain(LOG_FAIL_WRITE);
  }

 private:
  Step Poll(uint8_t code) {
    LogPane& pane = s_.pane;
    switch (code) {
      case board::RECV_INIT:
        if (!out_.Create()) return Fail(LOG_FAIL_CREATE);
        window_.PostCommand(board::PC_ACK);
        pane.FullLine(LOG_LINE_RECV_INIT);
        return Step::ACTED;
      case board::LOAD_DATA:
        pane.Report(TextTable[TEXT_LOAD_DATA]);
        if (!out_.Append(TakeBlock())) return Fail(LOG_FAIL_WRITE);
        window_.PostCommand(board::PC_ACK);
        pane.Action(LOG_ACTION_GET_DATA);
        return Step::ACTED;
      case board::EOP:
      case board::EOT: {
        // The end of a stretch may bring its last block along.
        pane.Report(TextTable[TEXT_LOAD_DATA]);
        if (window_.ReadWord(board::BLOCK_LENGTH) != 0 && !out_.Append(TakeBlock())) {
          return Fail(LOG_FAIL_WRITE);
        }
        bool stored = out_.Close();
        if (code == board::EOP) {
          if (!stored) return Fail(LOG_FAIL_WRITE);
          out_.NextStretch();
          if (!out_.Create()) return Fail(LOG_FAIL_CREATE);
        }
        window_.PostCommand(board::PC_ACK);
        pane.Action(LOG_ACTION_GET_DATA);
        // After EOT the whole call is in and the board waits for this PC_ACK
        // to end it with BOARD_ACK: a file lost at the close is our failure
        // to tell, not a reason to leave the board hanging.
        if (!stored) Complain(LOG_FAIL_WRITE);
        return Step::ACTED;
      }
      case board::BOARD_ACK:
        pane.Report(TextTable[TEXT_BOARD_ACK]);
        window_.PostCommand(board::IDLE);
        pane.Action(TextTable[TEXT_SET_IDLE]);
        return Step::DONE;
      case board::ERROR:
        // As in a transmission: clear it, and stop once the board is idle.
        window_.PostCommand(board::ERROR_CLEAR);
        error_cleared_ = true;
        return Step::ACTED;
      case board::IDLE:
        return error_cleared_ ? Step::DONE : Step::IDLE;
      default:
        return Step::IDLE;  // among them our own PC_ACK, still standing
    }
  }

  // Copies the whole DATA_BUFFER, then returns its first BLOCK_LENGTH bytes,
  // never more than the buffer holds.
  std::span<const uint8_t> TakeBlock() {
    window_.CopyOut(board::DATA_BUFFER, s_.block);
    uint16_t length = window_.ReadWord(board::BLOCK_LENGTH);
    if (length > board::DATA_BUFFER_LENGTH) length = board::DATA_BUFFER_LENGTH;
    return std::span<const uint8_t>(s_.block).first(length);
  }

  // Says what went wrong with the current file, on a line of its own.
  void Complain(const char* what) {
    std::array<char, 64> line{};
    std::size_t at = 0;
    for (const char* part : {what, out_.FileName(), LOG_FAIL_END}) {
      for (; *part != '\0' && at + 1 < line.size(); ++part) line[at++] = *part;
    }
    s_.pane.FullLine(line.data());
  }

  // Says what went wrong, gives the board its rest and ends the reception.
  Step Fail(const char* what) {
    // The file is given up on; a close that fails as well adds nothing.
    out_.Close();
    window_.PostCommand(board::IDLE);
    Complain(what);
    return Step::DONE;
  }

  bool EscPressed() {
    platform::Keyboard& keyboard = s_.services.keyboard;
    if (!keyboard.KeyWaiting()) return false;
    uint8_t key = keyboard.ReadChar();
    if (key == 0) {
      keyboard.ReadChar();  // an extended key's scan code: no Esc
      return false;
    }
    return key == platform::KEY_ESC;
  }

  Session& s_;
  board::Mailbox window_;
  Output out_;
  bool error_cleared_ = false;
};

}  // namespace

void Reception(Session& s) { Receiver(s).Run(); }

}  // namespace qxfax::demokit
