// The emulated fax board: takes the codes the program posts in COMMAND and
// answers them as the board does, one poll at a time.
//
// A second board plays the same exchange: boardtsr's TsrBoard
// (emulator/dos/tsr_board.h), which lives inside DOS for the DOS tests, where
// neither this board's threads nor its far ends exist. The two share their
// phases and fault names (board/phases.h); a change to the exchange goes
// into both.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "board/phases.h"
#include "emulator/line.h"
#include "emulator/window.h"

namespace qxfax::emulator {

using Clock = std::chrono::steady_clock;

// Faults the board shows on request. boardtsr's Faults are the first three
// of these as plain data, since its record lives in DOS memory.
struct Faults {
  std::optional<uint8_t> init_answer = board::GOOD_INIT;  // nullopt: INIT is never answered
  uint8_t dial_result = 0;                    // not 0: dialling fails with this result
  std::optional<unsigned> cut_after;          // the call is cut after this many blocks
  std::optional<unsigned> silent_after;         // the board goes silent after this many blocks
  std::optional<uint16_t> oversize_block;     // first received block claims this length
  std::bitset<256> no_answer;                 // codes the board takes and never answers
};

struct BoardOptions {
  Faults faults;
  unsigned baud = 0;          // 0: blocks are not paced
  double dial_seconds = 0.0;  // how long dialling takes
  StationId station_id{};     // this board's own identifier
};

// One line of the board's report: what it took, what it answered, what it did.
using Report = std::function<void(const std::string&)>;

class Board {
 public:
  Board(Window& window, Line& line, BoardOptions options, Report report);
  ~Board();

  // Looks at COMMAND once and does whatever is due at now. Returns whether
  // anything happened, so that the caller can poll faster while busy.
  bool Poll(Clock::time_point now);

  // When the answer that waits for its time is due, if one does.
  std::optional<Clock::time_point> NextDue() const;
  // Whether the board waits on its far end (the end of a call, or room
  // for the next block) rather than on the program or a time.
  bool WaitsOnFarEnd() const { return phase_ == Phase::FINISHING || holding_; }

  // The phases of the exchange, shared with boardtsr's board (board/phases.h).
  using Phase = board::Phase;
  Phase CurrentPhase() const { return phase_; }

 private:
  void Take(uint8_t code, Clock::time_point now);
  void TakeInit(Clock::time_point now);
  void TakeIdle();
  void TakeDial(Clock::time_point now);
  void TakeFont(Clock::time_point now);
  void TakePcAck(Clock::time_point now);
  void TakeLastBlock(Clock::time_point now);
  void TakeErrorClear(Clock::time_point now);
  void TakeHeader(Clock::time_point now);
  void TakeBlock(Clock::time_point now);
  void StartDelivery(Clock::time_point now);
  void Deliver(Clock::time_point now);
  bool OfferCall();
  // Asks a far end that is FINISHING how its end stands; returns whether
  // it ended, and answers EOT then.
  bool PollFinish(Clock::time_point now);
  // Answers a transmission or font whose far end took it all, its last
  // block last_length bytes.
  void Sent(bool font, std::size_t last_length, Clock::time_point now);
  bool BetweenExchanges() const;

  // Checks the cut and silence faults before a block changes hands;
  // returns whether one of them ended the exchange.
  bool Faulted(Clock::time_point now);
  // The block the program left in the window, copied into buffer; nothing
  // when that ended the exchange instead (a fault, a length above the
  // buffer's, a window that went meanwhile). last: it came with EOT.
  std::optional<std::span<const uint8_t>> ReadBlock(std::span<uint8_t, board::DATA_BUFFER_LENGTH> buffer,
                                                    bool last, Clock::time_point now);
  void Fail(uint8_t result, const std::string& why, Clock::time_point now);
  void EndCall(uint8_t result, const std::string& why);

  void AnswerAt(uint8_t answer, Clock::time_point due);
  // Puts bytes on the line: returns when they start, and moves line_free_
  // to when they are through. Without pacing both are now.
  Clock::time_point LineTime(std::size_t bytes, Clock::time_point now);
  void SetPhase(Phase phase);
  void Say(const std::string& text) { if (report_) report_(text); }

  Window& window_;
  Line& line_;
  BoardOptions options_;
  Report report_;

  Phase phase_ = Phase::NOT_RESET;
  uint8_t last_seen_;        // COMMAND as the board last took or wrote it
  uint8_t taken_ = 0;        // the code the pending answer replaces
  std::optional<uint8_t> pending_;
  Clock::time_point pending_due_{};
  Clock::time_point line_free_{};

  std::string init_settings_;
  std::unique_ptr<FarEnd> far_;   // the far end of a call being sent, or the font store
  std::optional<IncomingCall> call_;  // the call being received
  std::size_t stretch_ = 0;       // stretch being delivered
  std::size_t offset_ = 0;        // next byte of that stretch
  unsigned blocks_ = 0;           // data blocks of this exchange that changed hands
  bool first_delivery_ = true;
  bool last_stretch_done_ = false;
  bool warned_full_block_ = false;
  std::size_t last_length_ = 0;   // the last block of a call FINISHING
  bool holding_ = false;          // LOAD_DATA is due but the far end has no room yet
};

}  // namespace qxfax::emulator
