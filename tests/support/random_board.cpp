#include "tests/support/random_board.h"

#include <array>
#include <cstdio>
#include <vector>

#include "board/codes.h"
#include "board/locate.h"

namespace qxfax::test {

namespace {

using namespace qxfax::board;

constexpr std::array<uint8_t, 17> kCodes = {
    IDLE,      XMIT_INIT, BOARD_ACK,   LOAD_DATA, LOAD_FONT, PC_ACK,      ERROR,  EOP,  EOT,
    RECV_INIT, ERROR_CLEAR, GOOD_INIT, BAD_RAM,   BAD_ROM,   BOARD_FAULT, UNLOAD, INIT,
};

// What a board that works answers to each code, and what the receiving
// side may hear after a PC_ACK; nothing for IDLE, which is never answered.
struct Right {
  uint8_t posted;
  std::vector<uint8_t> answers;
};
const Right kRight[] = {
    {INIT, {GOOD_INIT}},
    {XMIT_INIT, {BOARD_ACK}},
    {PC_ACK, {LOAD_DATA, LOAD_DATA, LOAD_DATA, EOP, EOT, BOARD_ACK}},
    {EOT, {BOARD_ACK}},
    {LOAD_FONT, {LOAD_DATA}},
    {RECV_INIT, {LOAD_DATA}},
    {ERROR_CLEAR, {IDLE}},
};

}  // namespace

RandomPlay::RandomPlay(const RandomPlaySettings& settings)
    : settings_(settings), dice_(settings.seed) {}

uint8_t RandomPlay::AnyCode() {
  if (Below(10) == 0) return static_cast<uint8_t>(Below(256));
  return kCodes[Below(kCodes.size())];
}

uint8_t RandomPlay::RightAnswer(uint8_t posted) {
  for (const Right& row : kRight) {
    if (row.posted == posted) return row.answers[Below(static_cast<uint32_t>(row.answers.size()))];
  }
  return ERROR;
}

std::optional<uint8_t> RandomPlay::Answer(uint8_t posted) {
  if (posted == IDLE && Below(4) != 0) return std::nullopt;
  uint32_t roll = Below(100);
  if (roll < 80) return RightAnswer(posted);
  if (roll < 95) return AnyCode();
  return std::nullopt;  // it never answers this one
}

void RandomPlay::Scribble(board::Mailbox& window) {
  if (Below(3) == 0) {
    window.Write(RESULT, Below(2) == 0 ? AnyCode() : static_cast<uint8_t>(Below(256)));
  }
  if (Below(2) == 0) {
    uint32_t roll = Below(20);
    uint16_t length = roll == 0   ? static_cast<uint16_t>(DATA_BUFFER_LENGTH + 1 +
                                                        Below(65535 - DATA_BUFFER_LENGTH))
                      : roll == 1 ? DATA_BUFFER_LENGTH
                      : roll == 2 ? 0
                                  : static_cast<uint16_t>(Below(DATA_BUFFER_LENGTH + 1));
    std::vector<uint8_t> block(DATA_BUFFER_LENGTH);
    for (uint8_t& byte : block) byte = static_cast<uint8_t>(Below(256));
    window.CopyIn(DATA_BUFFER, block);
    window.WriteWord(BLOCK_LENGTH, length);
  }
  if (Below(4) == 0) {
    // An identifier of any bytes: controls, escapes, no zero at all.
    std::vector<uint8_t> text(TEXT_AREA_LENGTH);
    for (uint8_t& byte : text) byte = static_cast<uint8_t>(Below(4) == 0 ? Below(32) : Below(256));
    window.CopyIn(TEXT_AREA, text);
  }
}

void RandomPlay::Write(board::Mailbox& window, uint8_t code) {
  if (code == EOP) ++eops_;
  window.PostCommand(code);
}

// Closing: INIT is answered GOOD_INIT and ERROR_CLEAR IDLE, every other
// code ERROR; a program that waits without posting sees, after a quiet
// spell in which it can read the answer, GOOD_INIT if its last code was
// INIT, else ERROR and RECV_INIT by turns. So faxcmd's exchanges fail, its
// wait for a call gets a call that fails, demokit's reset is answered, and
// every exchange of demokit ends in its ERROR_CLEAR and IDLE.
void RandomPlay::Close(board::Mailbox& window, bool fresh) {
  ++closing_looks_;
  if (fresh) {
    last_posted_ = window.ReadCommand();
    Write(window, last_posted_ == INIT ? GOOD_INIT : last_posted_ == ERROR_CLEAR ? IDLE : ERROR);
    quiet_looks_ = 0;
    return;
  }
  if (++quiet_looks_ < settings_.closing_quiet || quiet_looks_ % 4 != 0) return;
  if (last_posted_ == INIT) {
    Write(window, GOOD_INIT);
    return;
  }
  Write(window, next_own_is_call_ ? RECV_INIT : ERROR);
  next_own_is_call_ = !next_own_is_call_;
}

void RandomPlay::Look(board::Mailbox& window, bool fresh) {
  if (Closing()) {
    Close(window, fresh);
    return;
  }
  if (fresh) {
    posted_once_ = true;
    pending_ = window.ReadCommand();
    last_posted_ = *pending_;
    uint32_t roll = Below(300);
    delay_ = roll == 0 ? settings_.long_silence : roll < 60 ? Below(4) : 0;
  }
  if (!pending_) {
    // Nothing to answer: now and then a code of its own, a call above all;
    // but not before the program has begun, so its reset gets a chance.
    if (!posted_once_ || Below(settings_.own_code_odds) != 0) return;
    Scribble(window);
    Write(window, Below(2) == 0 ? RECV_INIT : AnyCode());
    ++actions_;
    return;
  }
  if (delay_ > 0) {
    --delay_;
    return;
  }
  uint8_t posted = *pending_;
  pending_.reset();
  ++actions_;
  std::optional<uint8_t> answer = Answer(posted);
  if (!answer) return;
  Scribble(window);
  Write(window, *answer);
}

std::string AccessesBesideTheScan(const FakeMemory& memory, uint16_t segment) {
  constexpr uint32_t kScanStart = platform::PhysicalAddress(BOARD_SEGMENT_FIRST, 0);
  uint32_t window = platform::PhysicalAddress(segment, 0);
  uint32_t outside_reads = 0;
  for (uint32_t address : memory.ReadAddresses()) {
    if (address >= window && address < window + MAILBOX_LENGTH) continue;
    ++outside_reads;
    bool scan = address >= kScanStart && address < window &&
                (address - kScanStart) % MAILBOX_LENGTH < SIGNATURE_LENGTH;
    if (!scan) {
      char text[64];
      std::snprintf(text, sizeof text, "a read at 0x%05X, outside the window", address);
      return text;
    }
  }
  if (outside_reads != memory.AccessesOutsideWindow()) {
    return std::to_string(memory.AccessesOutsideWindow() - outside_reads) +
           " accesses outside the window besides the scan's reads";
  }
  return {};
}

RandomBoard::RandomBoard(FakeMemory& memory, uint16_t segment, const RandomPlaySettings& settings)
    : memory_(memory), segment_(segment), play_(settings) {
  memory_.PlaceSignature(segment);
  memory_.At(segment, COMMAND) = IDLE;
  memory_.Watch(segment);
  writes_seen_ = memory_.CommandWrites();
  memory_.on_command_read = [this] {
    bool fresh = memory_.CommandWrites() != writes_seen_;
    writes_seen_ = memory_.CommandWrites();
    BoardSide raw(memory_);
    board::Mailbox window(raw, segment_);
    play_.Look(window, fresh);
  };
}

RandomBoard::~RandomBoard() { memory_.on_command_read = nullptr; }

}  // namespace qxfax::test
