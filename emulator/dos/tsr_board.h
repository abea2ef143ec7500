// The test board that lives in DOS memory: the codes in COMMAND taken and
// answered as faxboard answers them, one poll a timer tick. Everything it
// keeps is plain data in one record, so that the resident copy can be read
// back whole by a later run of boardtsr.com.
//
// faxboard's Board (emulator/board.h) plays the same exchange on Linux, with
// far ends, pacing and threads that DOS has none of; this one is the board
// the DOS programs meet inside DOSBox. The two share their phases and fault
// names (board/phases.h); a change to the exchange goes into both.
#pragma once

#include <cstdint>
#include <span>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/phases.h"
#include "board/results.h"

namespace qxfax::boardtsr {

// How much the board holds. The resident board shares one 64 KiB segment
// with its code and stacks, so these are what the tests need, with room.
constexpr uint16_t STORE_BYTES = 16384;    // everything sent to it, all documents
constexpr uint8_t MAX_DOCUMENTS = 8;       // faxes and fonts
constexpr uint16_t CALL_BYTES = 8192;      // the call offered to the program
constexpr uint8_t MAX_STRETCHES = 8;
constexpr uint16_t TRACE_ENTRIES = 256;    // codes taken and answered, for the record
constexpr uint8_t PHASE_ENTRIES = 64;      // phases gone through, for the record

using board::RESULT_NO_MEMORY;

// The phases of the exchange, shared with faxboard's board (board/phases.h);
// this board never reaches FINISHING or SILENT.
using board::Phase;

// The faults the board shows on request, as faxboard's --init-answer,
// --dial-fault and --cut-after: plain data, where faxboard's Faults hold
// optionals, since this record lives in DOS memory.
struct Faults {
  bool answers_init = true;
  uint8_t init_answer = board::GOOD_INIT;
  uint8_t dial_result = 0;  // not 0: dialling fails with this result
  bool cuts = false;
  uint16_t cut_after = 0;   // blocks of a call before it is cut
};

enum class DocumentKind : uint8_t { FAX, FONT };
enum class DocumentState : uint8_t { IN_PROGRESS, COMPLETE, ABANDONED };

// One document the program sent: a fax or a font, its bytes in the store.
struct Document {
  DocumentKind kind;
  DocumentState state;
  uint8_t result;  // the result code it ended with
  bool has_header;
  uint16_t start;   // in Store::bytes
  uint16_t length;
  uint16_t blocks;
  uint8_t number[board::TEXT_AREA_LENGTH + 1];  // as dialled, with its zero
  uint8_t header[board::TEXT_AREA_LENGTH];
};

struct Store {
  uint8_t count;
  uint16_t used;
  Document documents[MAX_DOCUMENTS];
  uint8_t bytes[STORE_BYTES];
};

// The call offered to the program: stretches loaded from files at install.
struct Call {
  bool waiting;  // offered when the program waits; gone once taken whole or cut
  uint8_t stretches;
  uint16_t start[MAX_STRETCHES];
  uint16_t length[MAX_STRETCHES];
  uint8_t caller[board::STATION_ID_LENGTH];
  uint8_t bytes[CALL_BYTES];
};

// Codes as the board saw them, in order: each code it took from the
// program, and each it wrote into COMMAND.
enum class TraceEvent : uint8_t { TOOK, WROTE };
struct TraceEntry {
  TraceEvent event;
  uint8_t code;
};

struct BoardRecord {
  Faults faults;
  // The far end's identifier after a good transmission; when not given, the
  // number dialled, as faxboard has it.
  bool remote_id_given;
  uint8_t remote_id[board::STATION_ID_LENGTH];

  Phase phase;
  uint8_t last_seen;  // COMMAND as the board last took or wrote it
  uint16_t blocks;    // data blocks of this exchange that changed hands
  uint8_t stretch;    // stretch being delivered
  uint16_t offset;    // next byte of that stretch
  int8_t document;    // being received from the program, or -1
  bool holding_call;  // the call is taken off the line and being offered or delivered

  Call call;
  Store store;
  uint16_t trace_count;  // entries written, at most TRACE_ENTRIES kept
  TraceEntry trace[TRACE_ENTRIES];
  // Each phase the board went into, in order, from its first INIT; the
  // first PHASE_ENTRIES kept.
  uint16_t phase_count;  // changes made, at most PHASE_ENTRIES kept
  Phase phases[PHASE_ENTRIES];
};

// Sets the record up for a board that has just come up with an idle
// COMMAND: nothing kept, no call taken.
void ResetRecord(BoardRecord& record);

// The board's logic over one window and one record; made afresh for each
// poll, as it holds nothing of its own.
class TsrBoard {
 public:
  TsrBoard(board::Mailbox& window, BoardRecord& record) : window_(window), r_(record) {}

  // Looks at COMMAND once and acts: takes a new code and answers it at
  // once, or offers the call while the program waits for one. Returns
  // whether anything happened.
  bool Poll();

 private:
  void Take(uint8_t code);
  void TakeInit();
  void TakeIdle();
  void TakeDial();
  void TakeFont();
  void TakePcAck();
  void TakeHeader();
  void TakeBlock();
  void TakeLastBlock();
  void TakeErrorClear();
  bool OfferCall();
  void Deliver();
  bool BetweenExchanges() const;
  // Checks the cut before a block changes hands; returns whether it ended
  // the exchange.
  bool Faulted();
  void Fail(uint8_t result);
  void EndCall(uint8_t result);
  // Writes the answer into COMMAND over the code just taken.
  void Answer(uint8_t answer);
  void Trace(TraceEvent event, uint8_t code);
  // Moves the board into phase and records the change in the record's
  // phases; every change of phase goes through here.
  void SetPhase(Phase phase);

  // Opens a document in the store; returns false when there is no room.
  bool OpenDocument(DocumentKind kind);
  // Appends a block to the open document; returns false when it is full.
  bool KeepBlock(uint16_t length);
  // Keeps the block the program left in the window; false when that ended
  // the exchange instead (the cut asked for, a length above the buffer's,
  // no room left).
  bool KeepWindowBlock();
  void CloseDocument(DocumentState state, uint8_t result);

  board::Mailbox& window_;
  BoardRecord& r_;
};

}  // namespace qxfax::boardtsr
