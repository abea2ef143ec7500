#include "emulator/dos/tsr_board.h"

#include "board/results.h"

namespace qxfax::boardtsr {

namespace {

using namespace board;

// As faxboard sets them first, so that a board that stops half way never
// leaves a stale success in RESULT.
constexpr uint8_t RESULT_WHILE_DIALLING = RESULT_NO_CARRIER;
constexpr uint8_t RESULT_WHILE_SENDING = RESULT_PHASE_D;
constexpr uint8_t RESULT_WHILE_RECEIVING = RESULT_NO_DATA;

template <typename T>
void Zero(T& object) {
  auto* bytes = reinterpret_cast<uint8_t*>(&object);
  for (std::size_t i = 0; i < sizeof object; ++i) bytes[i] = 0;
}

}  // namespace

void ResetRecord(BoardRecord& record) {
  record.phase = Phase::NOT_RESET;
  record.last_seen = IDLE;  // the installer leaves COMMAND idle
  record.blocks = 0;
  record.stretch = 0;
  record.offset = 0;
  record.document = -1;
  record.holding_call = false;
  record.call.waiting = record.call.stretches > 0;
  Zero(record.store);
  record.trace_count = 0;
  record.phase_count = 0;
}

bool TsrBoard::Poll() {
  uint8_t code = window_.ReadCommand();
  if (code != r_.last_seen) {
    r_.last_seen = code;
    Trace(TraceEvent::TOOK, code);
    Take(code);
    return true;
  }
  return r_.phase == Phase::READY && OfferCall();
}

void TsrBoard::Answer(uint8_t answer) {
  // The program cannot run while the timer interrupt does, so the code just
  // taken still stands and the answer may replace it at once.
  window_.PostCommand(answer);
  r_.last_seen = answer;
  Trace(TraceEvent::WROTE, answer);
}

void TsrBoard::Trace(TraceEvent event, uint8_t code) {
  if (r_.trace_count < TRACE_ENTRIES) r_.trace[r_.trace_count] = {event, code};
  if (r_.trace_count != 0xFFFF) ++r_.trace_count;
}

void TsrBoard::SetPhase(Phase phase) {
  // A phase that stands is no change: TakeInit sets NOT_RESET on each INIT.
  if (phase == r_.phase) return;
  r_.phase = phase;
  if (r_.phase_count < PHASE_ENTRIES) r_.phases[r_.phase_count] = phase;
  if (r_.phase_count != 0xFFFF) ++r_.phase_count;
}

void TsrBoard::Take(uint8_t code) {
  if (code == INIT) return TakeInit();
  switch (code) {
    case IDLE: return TakeIdle();
    case XMIT_INIT: return TakeDial();
    case LOAD_FONT: return TakeFont();
    case PC_ACK: return TakePcAck();
    case EOT: return TakeLastBlock();
    case ERROR_CLEAR: return TakeErrorClear();
    default:
      break;
  }
  // One of the board's own answers written back, or a program out of step.
  Fail(window_.Read(RESULT));
}

void TsrBoard::TakeInit() {
  // INIT resets from any state, so a program that died in the middle of a
  // call leaves the board ready for the next run.
  EndCall(RESULT_WHILE_SENDING);
  // Only a 1 written into byte 6 after this INIT asks for calls.
  window_.Write(RECEIVE_SETTING, 0);
  SetPhase(Phase::NOT_RESET);
  if (!r_.faults.answers_init) return;
  if (r_.faults.init_answer == GOOD_INIT) SetPhase(Phase::RESET);
  Answer(r_.faults.init_answer);
}

void TsrBoard::TakeIdle() {
  if (r_.phase == Phase::NOT_RESET) return;
  EndCall(RESULT_WHILE_SENDING);
  SetPhase(Phase::READY);
}

// IDLE is never answered, so the program may post its next code before the
// board has seen IDLE at all: a board between exchanges takes a new one as
// if IDLE had come first.
bool TsrBoard::BetweenExchanges() const {
  return r_.phase == Phase::RESET || r_.phase == Phase::READY || r_.phase == Phase::DONE ||
         r_.phase == Phase::FAILED;
}

void TsrBoard::TakeDial() {
  if (!BetweenExchanges()) return Fail(RESULT_WHILE_DIALLING);
  window_.Write(RESULT, RESULT_WHILE_DIALLING);
  r_.blocks = 0;
  if (r_.faults.dial_result != 0) {
    window_.Write(RESULT, r_.faults.dial_result);
    SetPhase(Phase::FAILED);
    return Answer(ERROR);
  }
  if (!OpenDocument(DocumentKind::FAX)) {
    window_.Write(RESULT, RESULT_NO_MEMORY);
    SetPhase(Phase::FAILED);
    return Answer(ERROR);
  }
  SetPhase(Phase::DIALLING);
  Answer(BOARD_ACK);
}

void TsrBoard::TakeFont() {
  if (!BetweenExchanges()) return Fail(window_.Read(RESULT));
  if (!OpenDocument(DocumentKind::FONT)) return Fail(RESULT_NO_MEMORY);
  r_.blocks = 0;
  SetPhase(Phase::FONT);
  Answer(LOAD_DATA);
}

void TsrBoard::TakePcAck() {
  switch (r_.phase) {
    case Phase::DIALLING: return TakeHeader();
    case Phase::SENDING:
    case Phase::FONT: return TakeBlock();
    case Phase::OFFERING:
    case Phase::RECEIVING: return Deliver();
    case Phase::RECEIVED:
      window_.Write(RESULT, RESULT_RECEIVE_OK);
      EndCall(RESULT_RECEIVE_OK);
      SetPhase(Phase::DONE);
      return Answer(BOARD_ACK);
    default:
      return Fail(window_.Read(RESULT));
  }
}

void TsrBoard::TakeHeader() {
  Document& document = r_.store.documents[r_.document];
  window_.CopyOut(TEXT_AREA, document.header);
  document.has_header = true;
  window_.Write(RESULT, RESULT_WHILE_SENDING);
  SetPhase(Phase::SENDING);
  Answer(LOAD_DATA);
}

bool TsrBoard::KeepWindowBlock() {
  if (r_.phase != Phase::FONT && Faulted()) return false;
  uint16_t length = window_.ReadWord(BLOCK_LENGTH);
  if (length > DATA_BUFFER_LENGTH) {
    Fail(RESULT_PAGE_ERROR);
    return false;
  }
  if (!KeepBlock(length)) {
    Fail(RESULT_WHILE_SENDING);
    return false;
  }
  ++r_.blocks;
  return true;
}

void TsrBoard::TakeBlock() {
  if (KeepWindowBlock()) Answer(LOAD_DATA);
}

void TsrBoard::TakeLastBlock() {
  if (r_.phase != Phase::SENDING && r_.phase != Phase::FONT) return Fail(window_.Read(RESULT));
  bool font = r_.phase == Phase::FONT;
  if (!KeepWindowBlock()) return;
  if (!font) {
    // The far end's identifier, as a good call leaves it behind: the one
    // given at install, or the number dialled, blank-filled to 20.
    const Document& document = r_.store.documents[r_.document];
    uint8_t remote[STATION_ID_LENGTH];
    bool ended = false;
    for (uint16_t i = 0; i < STATION_ID_LENGTH; ++i) {
      if (r_.remote_id_given) {
        remote[i] = r_.remote_id[i];
        continue;
      }
      ended = ended || document.number[i] == 0;
      remote[i] = ended ? ' ' : document.number[i];
    }
    window_.CopyIn(TEXT_AREA, remote);
  }
  CloseDocument(DocumentState::COMPLETE, RESULT_TRANSMIT_OK);
  window_.Write(RESULT, RESULT_TRANSMIT_OK);
  SetPhase(Phase::DONE);
  Answer(BOARD_ACK);
}

void TsrBoard::TakeErrorClear() {
  EndCall(window_.Read(RESULT));
  if (r_.phase != Phase::NOT_RESET) SetPhase(Phase::READY);
  Answer(IDLE);
}

bool TsrBoard::OfferCall() {
  if (!r_.call.waiting) return false;
  if (window_.ReadCommand() != IDLE || window_.Read(RECEIVE_SETTING) != 1) return false;
  window_.Write(RESULT, RESULT_WHILE_RECEIVING);
  r_.call.waiting = false;
  r_.holding_call = true;
  r_.stretch = 0;
  r_.offset = 0;
  r_.blocks = 0;
  SetPhase(Phase::OFFERING);
  Answer(RECV_INIT);
  return true;
}

void TsrBoard::Deliver() {
  if (r_.phase == Phase::OFFERING) {
    window_.CopyIn(TEXT_AREA, r_.call.caller);
    SetPhase(Phase::RECEIVING);
  }
  if (Faulted()) return;
  // Each stretch goes in full blocks with LOAD_DATA; its short last block,
  // possibly empty, comes with EOP when another stretch follows and with
  // EOT after the last.
  const Call& call = r_.call;
  uint16_t total = r_.stretch < call.stretches ? call.length[r_.stretch] : 0;
  uint16_t left = static_cast<uint16_t>(total - r_.offset);
  uint16_t length = left < DATA_BUFFER_LENGTH ? left : DATA_BUFFER_LENGTH;
  if (length != 0) {
    window_.CopyIn(DATA_BUFFER, std::span(call.bytes + call.start[r_.stretch] + r_.offset, length));
  }
  r_.offset = static_cast<uint16_t>(r_.offset + length);
  uint8_t answer = LOAD_DATA;
  if (length < DATA_BUFFER_LENGTH) {
    bool more = r_.stretch + 1 < call.stretches;
    answer = more ? EOP : EOT;
    ++r_.stretch;
    r_.offset = 0;
    if (!more) SetPhase(Phase::RECEIVED);
  }
  window_.WriteWord(BLOCK_LENGTH, length);
  ++r_.blocks;
  Answer(answer);
}

bool TsrBoard::Faulted() {
  if (!r_.faults.cuts || r_.blocks != r_.faults.cut_after) return false;
  r_.holding_call = false;  // a cut call is lost, as asked
  Fail(RESULT_PHASE_D);
  return true;
}

void TsrBoard::Fail(uint8_t result) {
  EndCall(result);
  window_.Write(RESULT, result);
  SetPhase(Phase::FAILED);
  Answer(ERROR);
}

void TsrBoard::EndCall(uint8_t result) {
  if (r_.document >= 0) CloseDocument(DocumentState::ABANDONED, result);
  // A call its program left before the end waits for the next program
  // instead of being lost.
  if (r_.holding_call && (r_.phase == Phase::OFFERING || r_.phase == Phase::RECEIVING)) {
    r_.call.waiting = true;
  }
  r_.holding_call = false;
}

bool TsrBoard::OpenDocument(DocumentKind kind) {
  Store& store = r_.store;
  if (store.count == MAX_DOCUMENTS) return false;
  Document& document = store.documents[store.count];
  Zero(document);
  document.kind = kind;
  document.state = DocumentState::IN_PROGRESS;
  document.result = RESULT_WHILE_SENDING;
  document.start = store.used;
  if (kind == DocumentKind::FAX) {
    window_.CopyOut(TEXT_AREA, std::span(document.number, TEXT_AREA_LENGTH));
  }
  r_.document = static_cast<int8_t>(store.count++);
  return true;
}

bool TsrBoard::KeepBlock(uint16_t length) {
  Store& store = r_.store;
  if (length > STORE_BYTES - store.used) return false;
  window_.CopyOut(DATA_BUFFER, std::span(store.bytes + store.used, length));
  store.used = static_cast<uint16_t>(store.used + length);
  Document& document = store.documents[r_.document];
  document.length = static_cast<uint16_t>(document.length + length);
  ++document.blocks;
  return true;
}

void TsrBoard::CloseDocument(DocumentState state, uint8_t result) {
  Document& document = r_.store.documents[r_.document];
  document.state = state;
  document.result = result;
  r_.document = -1;
}

}  // namespace qxfax::boardtsr
