#include "emulator/board.h"

#include <algorithm>
#include <array>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/results.h"
#include "emulator/code_names.h"
#include "emulator/quoted.h"
#include "emulator/settings.h"

namespace qxfax::emulator {

namespace {

using namespace board;

constexpr std::size_t HEADER_LENGTH = TEXT_AREA_LENGTH;

// While the far end is being dialled nothing has been sent: a call lost
// there had no carrier. Once the call is up, a call that ends before its
// last block failed in its closing phase. Setting these first means that a
// board that goes silent never leaves a stale success in RESULT.
constexpr uint8_t RESULT_WHILE_DIALLING = RESULT_NO_CARRIER;
constexpr uint8_t RESULT_WHILE_SENDING = RESULT_PHASE_D;
constexpr uint8_t RESULT_WHILE_RECEIVING = RESULT_NO_DATA;

}  // namespace

StationId MakeStationId(std::string_view text) {
  StationId id;
  id.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), id.size()), id.begin());
  return id;
}

Board::Board(Window& window, Line& line, BoardOptions options, Report report)
    : window_(window), line_(line), options_(std::move(options)), report_(std::move(report)) {
  // Whatever COMMAND holds when the board comes up was written before it:
  // a program that wants the board posts a fresh code.
  last_seen_ = window_.ReadCommand();
}

Board::~Board() {
  if (far_) far_->Abandon(RESULT_WHILE_SENDING, "the board was switched off");
}

std::optional<Clock::time_point> Board::NextDue() const {
  // A held answer is due when the far end has room, which no clock says.
  if (pending_ && !holding_) return pending_due_;
  return std::nullopt;
}

bool Board::Poll(Clock::time_point now) {
  uint8_t code = window_.ReadCommand();
  // A window that is gone holds no code a program posted.
  if (window_.Gone()) return false;
  if (code != last_seen_) {
    last_seen_ = code;
    pending_.reset();
    holding_ = false;
    Take(code, now);
    return true;
  }
  if (pending_ && now >= pending_due_) {
    if (*pending_ == LOAD_DATA && phase_ == Phase::SENDING) {
      // The program's next block waits until the far end has room for it.
      std::optional<bool> room = far_->Room();
      holding_ = !room;
      if (holding_) return false;
      if (!*room) {
        pending_.reset();
        Fail(far_->FailureResult(), "the far end did not take the document", now);
        return true;
      }
    }
    uint8_t answer = *pending_;
    pending_.reset();
    if (window_.Answer(taken_, answer)) {
      last_seen_ = answer;
      Say("answered " + ReportName(answer));
    }
    // Otherwise the program posted another code meanwhile: the next poll
    // takes that one up, and this answer is not given.
    return true;
  }
  if (phase_ == Phase::FINISHING && !pending_) return PollFinish(now);
  if (phase_ == Phase::READY && !pending_) return OfferCall();
  return false;
}

void Board::AnswerAt(uint8_t answer, Clock::time_point due) {
  pending_ = answer;
  pending_due_ = due;
  taken_ = last_seen_;
}

Clock::time_point Board::LineTime(std::size_t bytes, Clock::time_point now) {
  if (options_.baud == 0) return now;
  auto start = std::max(now, line_free_);
  auto seconds = std::chrono::duration<double>(static_cast<double>(bytes) * 8.0 / options_.baud);
  line_free_ = start + std::chrono::duration_cast<Clock::duration>(seconds);
  return start;
}

void Board::SetPhase(Phase phase) {
  // The line is told when a call begins and ends, so that a far end dialling
  // in meanwhile finds the board busy.
  bool was = InCall(phase_);
  phase_ = phase;
  if (InCall(phase) != was) line_.SetBusy(InCall(phase));
}

void Board::Take(uint8_t code, Clock::time_point now) {
  Say("took " + ReportName(code));
  if (options_.faults.no_answer.test(code)) {
    Say("(not answering " + ReportName(code) + ", as asked)");
    return;
  }
  if (code == INIT) return TakeInit(now);
  if (phase_ == Phase::SILENT) return;
  switch (code) {
    case IDLE: return TakeIdle();
    case XMIT_INIT: return TakeDial(now);
    case LOAD_FONT: return TakeFont(now);
    case PC_ACK: return TakePcAck(now);
    case EOT: return TakeLastBlock(now);
    case ERROR_CLEAR: return TakeErrorClear(now);
    default:
      break;
  }
  // A code the board has no use for: it is either one of the board's own
  // answers written back, or a program out of step.
  Fail(window_.Read(RESULT), ReportName(code) + " makes no sense now", now);
}

void Board::TakeInit(Clock::time_point now) {
  // INIT resets from any state, so a program that died in the middle of a
  // call leaves the board ready for the next run.
  EndCall(RESULT_WHILE_SENDING, "the program reset the board");
  line_.Reset();
  init_settings_ = SettingsLine(window_);
  // Byte 6 is the reception setting until now; from here on a 1 written
  // into it asks the board to answer calls. Clearing it means only a 1
  // written after this INIT counts.
  window_.Write(RECEIVE_SETTING, 0);
  SetPhase(Phase::NOT_RESET);
  line_free_ = now;
  if (!options_.faults.init_answer) {
    Say("(not answering INIT, as asked)");
    return;
  }
  uint8_t answer = *options_.faults.init_answer;
  if (answer == GOOD_INIT) SetPhase(Phase::RESET);
  AnswerAt(answer, now);
}

void Board::TakeIdle() {
  if (phase_ == Phase::NOT_RESET) return;
  EndCall(RESULT_WHILE_SENDING, "the program set the board idle");
  SetPhase(Phase::READY);
}

// IDLE is never answered, so the program may post its next code before the
// board has seen IDLE at all: a board between exchanges takes a new one as
// if IDLE had come first.
bool Board::BetweenExchanges() const {
  return phase_ == Phase::RESET || phase_ == Phase::READY || phase_ == Phase::DONE ||
         phase_ == Phase::FAILED;
}

void Board::TakeDial(Clock::time_point now) {
  if (!BetweenExchanges()) {
    return Fail(RESULT_WHILE_DIALLING, "XMIT_INIT while the board is not idle", now);
  }
  std::array<uint8_t, TEXT_AREA_LENGTH> text{};
  window_.CopyOut(TEXT_AREA, text);
  auto end = std::find(text.begin(), text.end(), 0);
  CallInfo info{std::string(text.begin(), end), init_settings_, SettingsLine(window_)};
  window_.Write(RESULT, RESULT_WHILE_DIALLING);
  blocks_ = 0;
  SetPhase(Phase::DIALLING);
  auto done = now + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(options_.dial_seconds));
  Say("dialling " + Quoted(info.number));
  if (options_.faults.dial_result != 0) {
    window_.Write(RESULT, options_.faults.dial_result);
    SetPhase(Phase::FAILED);
    Say("dialling fails with result " + HexByte(options_.faults.dial_result) + ", as asked");
    return AnswerAt(ERROR, done);
  }
  uint8_t failure = RESULT_NO_CARRIER;
  far_ = line_.Dial(info, failure);
  if (!far_) {
    window_.Write(RESULT, failure);
    SetPhase(Phase::FAILED);
    Say("the call to " + Quoted(info.number) + " failed with result " + HexByte(failure));
    return AnswerAt(ERROR, done);
  }
  line_free_ = done;
  AnswerAt(BOARD_ACK, done);
}

void Board::TakeFont(Clock::time_point now) {
  if (!BetweenExchanges()) return Fail(window_.Read(RESULT), "LOAD_FONT while busy", now);
  far_ = line_.StoreFont(CallInfo{"", init_settings_, SettingsLine(window_)});
  if (!far_) return Fail(RESULT_NO_MEMORY, "there is nowhere to keep the font", now);
  blocks_ = 0;
  SetPhase(Phase::FONT);
  AnswerAt(LOAD_DATA, now);
}

void Board::TakePcAck(Clock::time_point now) {
  switch (phase_) {
    case Phase::DIALLING: return TakeHeader(now);
    case Phase::SENDING:
    case Phase::FONT: return TakeBlock(now);
    case Phase::OFFERING:
    case Phase::RECEIVING: return Deliver(now);
    case Phase::RECEIVED:
      window_.Write(RESULT, RESULT_RECEIVE_OK);
      EndCall(RESULT_RECEIVE_OK, "");
      SetPhase(Phase::DONE);
      return AnswerAt(BOARD_ACK, now);
    default:
      return Fail(window_.Read(RESULT), "PC_ACK outside an exchange", now);
  }
}

void Board::TakeHeader(Clock::time_point now) {
  std::array<uint8_t, HEADER_LENGTH> header{};
  window_.CopyOut(TEXT_AREA, header);
  if (window_.Gone()) return;
  if (!far_->Header(header)) return Fail(RESULT_PHASE_B, "the far end hung up", now);
  window_.Write(RESULT, RESULT_WHILE_SENDING);
  SetPhase(Phase::SENDING);
  AnswerAt(LOAD_DATA, LineTime(header.size(), now));
}

std::optional<std::span<const uint8_t>> Board::ReadBlock(std::span<uint8_t, DATA_BUFFER_LENGTH> buffer,
                                                         bool last, Clock::time_point now) {
  if (phase_ != Phase::FONT && Faulted(now)) return std::nullopt;
  uint16_t length = window_.ReadWord(BLOCK_LENGTH);
  if (!last && length != DATA_BUFFER_LENGTH && !warned_full_block_) {
    warned_full_block_ = true;
    Say("PC_ACK came with a block of " + std::to_string(length) + " bytes, not a full one");
  }
  if (length > DATA_BUFFER_LENGTH) {
    Fail(RESULT_PAGE_ERROR, "BLOCK_LENGTH " + std::to_string(length) + " is above 1960", now);
    return std::nullopt;
  }
  window_.CopyOut(DATA_BUFFER, buffer.first(length));
  // What a window that went meanwhile gave is no block of the document.
  if (window_.Gone()) return std::nullopt;
  return buffer.first(length);
}

void Board::TakeBlock(Clock::time_point now) {
  bool font = phase_ == Phase::FONT;
  std::array<uint8_t, DATA_BUFFER_LENGTH> buffer{};
  auto block = ReadBlock(buffer, false, now);
  if (!block) return;
  if (!far_->Block(*block)) return Fail(RESULT_WHILE_SENDING, "the far end hung up", now);
  ++blocks_;
  AnswerAt(LOAD_DATA, font ? now : LineTime(block->size(), now));
}

void Board::TakeLastBlock(Clock::time_point now) {
  if (phase_ != Phase::SENDING && phase_ != Phase::FONT) {
    return Fail(window_.Read(RESULT), "EOT outside a transmission", now);
  }
  bool font = phase_ == Phase::FONT;
  std::array<uint8_t, DATA_BUFFER_LENGTH> buffer{};
  auto block = ReadBlock(buffer, true, now);
  if (!block) return;
  if (!far_->Block(*block)) {
    return Fail(far_->FailureResult(), "the far end did not take the document", now);
  }
  if (!font && far_->BeginFinish()) {
    // The program waits for its answer to EOT while the far end ends the
    // call; the board keeps polling, and a code the program posts
    // meanwhile is taken as ever.
    last_length_ = block->size();
    SetPhase(Phase::FINISHING);
    return;
  }
  if (!far_->Finish()) {
    return Fail(far_->FailureResult(), "the far end did not take the document", now);
  }
  Sent(font, block->size(), now);
}

bool Board::PollFinish(Clock::time_point now) {
  std::optional<bool> taken = far_->Finished();
  if (!taken) return false;
  if (!*taken) {
    Fail(far_->FailureResult(), "the far end did not take the document", now);
  } else {
    Sent(false, last_length_, now);
  }
  return true;
}

void Board::Sent(bool font, std::size_t last_length, Clock::time_point now) {
  ++blocks_;
  auto through = now;
  if (!font) {
    // The program hears that all went well only once the last bit is out.
    LineTime(last_length, now);
    through = std::max(now, line_free_);
    StationId remote = far_->RemoteId();
    window_.CopyIn(TEXT_AREA, remote);
  }
  far_.reset();
  window_.Write(RESULT, RESULT_TRANSMIT_OK);
  SetPhase(Phase::DONE);
  AnswerAt(BOARD_ACK, through);
}

void Board::TakeErrorClear(Clock::time_point now) {
  EndCall(window_.Read(RESULT), "the program cleared the exchange");
  if (phase_ != Phase::NOT_RESET) SetPhase(Phase::READY);
  AnswerAt(IDLE, now);
}

bool Board::OfferCall() {
  if (window_.ReadCommand() != IDLE || window_.Read(RECEIVE_SETTING) != 1) return false;
  auto call = line_.TakeIncoming();
  if (!call) return false;
  window_.Write(RESULT, RESULT_WHILE_RECEIVING);
  if (!window_.Answer(IDLE, RECV_INIT)) {
    // The program posted a code meanwhile: the call waits for its next chance.
    line_.GiveBack(std::move(*call));
    return true;
  }
  call_ = std::move(call);
  last_seen_ = RECV_INIT;
  Say("a call from " + call_->from + ": answered with RECV_INIT");
  stretch_ = 0;
  offset_ = 0;
  blocks_ = 0;
  first_delivery_ = true;
  last_stretch_done_ = false;
  SetPhase(Phase::OFFERING);
  return true;
}

void Board::Deliver(Clock::time_point now) {
  if (phase_ == Phase::OFFERING) {
    std::array<uint8_t, STATION_ID_LENGTH> local{};
    window_.CopyOut(TEXT_AREA, local);
    Say("the program's station identifier is " + Quoted(local));
    window_.CopyIn(TEXT_AREA, call_->caller);
    SetPhase(Phase::RECEIVING);
  }
  if (Faulted(now)) return;
  if (stretch_ >= call_->stretches.size() && call_->failure) {
    uint8_t result = *call_->failure;
    call_.reset();  // what it had is delivered: nothing to offer again
    return Fail(result, "the call failed after its " + std::to_string(stretch_) +
                            (stretch_ == 1 ? " page" : " pages"), now);
  }
  // Each stretch goes in full blocks with LOAD_DATA; its short last block,
  // possibly empty, comes with EOP when another stretch follows and with
  // EOT after the last.
  const std::vector<uint8_t> none;
  const auto& data = stretch_ < call_->stretches.size() ? call_->stretches[stretch_] : none;
  std::size_t left = data.size() - offset_;
  std::size_t length = std::min<std::size_t>(left, DATA_BUFFER_LENGTH);
  uint8_t answer = LOAD_DATA;
  window_.CopyIn(DATA_BUFFER, std::span(data).subspan(offset_, length));
  offset_ += length;
  if (length < DATA_BUFFER_LENGTH) {
    // EOP only when another stretch follows: the program makes a file for
    // the next one at EOP, and a failed call has none to give. Its last
    // stretch ends with a plain LOAD_DATA; the next PC_ACK hears ERROR.
    bool more = stretch_ + 1 < call_->stretches.size();
    bool failing = !more && call_->failure;
    answer = more ? EOP : failing ? LOAD_DATA : EOT;
    ++stretch_;
    offset_ = 0;
    if (!more && !failing) SetPhase(Phase::RECEIVED);
  }
  uint16_t claimed = static_cast<uint16_t>(length);
  if (first_delivery_ && options_.faults.oversize_block) {
    claimed = *options_.faults.oversize_block;
    Say("the block claims " + std::to_string(claimed) + " bytes, as asked");
  }
  first_delivery_ = false;
  window_.WriteWord(BLOCK_LENGTH, claimed);
  ++blocks_;
  // A received block is the program's only once it has come down the line.
  LineTime(length, now);
  AnswerAt(answer, options_.baud == 0 ? now : std::max(now, line_free_));
}

bool Board::Faulted(Clock::time_point now) {
  const auto& faults = options_.faults;
  if (faults.cut_after && blocks_ == *faults.cut_after) {
    call_.reset();  // a cut call is lost, as asked
    Fail(RESULT_PHASE_D, "the call is cut after " + std::to_string(blocks_) +
                             (blocks_ == 1 ? " block" : " blocks") + ", as asked", now);
    return true;
  }
  if (faults.silent_after && blocks_ == *faults.silent_after) {
    call_.reset();
    EndCall(RESULT_WHILE_SENDING, "the board went silent");
    SetPhase(Phase::SILENT);
    Say("silent after " + std::to_string(blocks_) + (blocks_ == 1 ? " block" : " blocks") +
        " until the next INIT, as asked");
    return true;
  }
  return false;
}

void Board::Fail(uint8_t result, const std::string& why, Clock::time_point now) {
  Say(why + ": ERROR with result " + HexByte(result));
  EndCall(result, why);
  window_.Write(RESULT, result);
  SetPhase(Phase::FAILED);
  AnswerAt(ERROR, now);
}

void Board::EndCall(uint8_t result, const std::string& why) {
  if (far_) {
    far_->Abandon(result, why);
    far_.reset();
  }
  // Whoever sent the call was told that the board holds it: one its program
  // left before the end waits for the next program instead of being lost.
  if (call_ && (phase_ == Phase::OFFERING || phase_ == Phase::RECEIVING)) {
    Say("the call from " + call_->from + " waits to be offered again");
    line_.GiveBack(std::move(*call_));
  }
  call_.reset();
}

}  // namespace qxfax::emulator
