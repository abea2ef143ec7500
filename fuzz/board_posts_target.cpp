// The emulated board's answer to any sequence of program posts: a window
// of the target's own, written as a program might (any byte anywhere, any
// code in COMMAND, any block length), with calls for the board's program
// queued on its line and the clock moved on between polls. Each step is an
// opcode and its bytes:
//   0  a byte written at a word's offset in the window
//   1  a code posted: one of the board's codes, by index
//   2  any byte posted
//   3  BLOCK_LENGTH written
//   4  a stretch of bytes copied into DATA_BUFFER: a length byte and them
//   5  a call queued: its stretches' count and a word's length each
//   6  polls, a byte's number of them, 1 ms apart
//   7  the clock on by a word of 10 ms, then a poll
// Assumes nothing of the bytes. Never: a crash, a write of the board's
// outside COMMAND, byte 6, RESULT, the identifier, BLOCK_LENGTH and the
// data buffer, an answer in COMMAND that is not one of the board's, a block
// handed over that claims more than the buffer holds, or a block or header
// taken that is longer than its place in the window.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/board.h"
#include "emulator/line.h"
#include "emulator/window.h"
#include "fuzz/check.h"
#include "fuzz/input.h"

using namespace qxfax;
using namespace qxfax::board;
using emulator::Clock;

namespace {

// The codes a program posts, and the board's own answers.
constexpr uint8_t POSTED[] = {IDLE, XMIT_INIT, BOARD_ACK, LOAD_DATA, LOAD_FONT, PC_ACK, ERROR,
                              EOP,  EOT,       RECV_INIT, ERROR_CLEAR, INIT};
constexpr uint8_t ANSWERS[] = {IDLE, BOARD_ACK, LOAD_DATA, ERROR, EOP, EOT, RECV_INIT, GOOD_INIT};

// The window bytes the board writes: COMMAND, byte 6 (cleared at INIT),
// RESULT, the far end's identifier, BLOCK_LENGTH and the data buffer.
bool BoardMayWrite(std::size_t offset) {
  return offset == COMMAND || offset == RECEIVE_SETTING || offset == RESULT ||
         (offset >= TEXT_AREA && offset < TEXT_AREA + STATION_ID_LENGTH) ||
         offset == BLOCK_LENGTH || offset == BLOCK_LENGTH + 1u || offset >= DATA_BUFFER;
}

class Station final : public emulator::FarEnd {
 public:
  bool Header(std::span<const uint8_t> header) override {
    FUZZ_CHECK(header.size() <= TEXT_AREA_LENGTH);
    return true;
  }
  bool Block(std::span<const uint8_t> block) override {
    FUZZ_CHECK(block.size() <= DATA_BUFFER_LENGTH);
    return true;
  }
  bool Finish() override { return true; }
  void Abandon(uint8_t, const std::string&) override {}
  emulator::StationId RemoteId() const override { return emulator::MakeStationId("FAR END"); }
};

class TargetLine final : public emulator::Line {
 public:
  std::unique_ptr<emulator::FarEnd> Dial(const emulator::CallInfo&, uint8_t&) override {
    return std::make_unique<Station>();
  }
  std::unique_ptr<emulator::FarEnd> StoreFont(const emulator::CallInfo&) override {
    return std::make_unique<Station>();
  }
  std::optional<emulator::IncomingCall> TakeIncoming() override {
    if (calls.empty()) return std::nullopt;
    auto call = std::move(calls.front());
    calls.pop_front();
    return call;
  }
  void GiveBack(emulator::IncomingCall call) override { calls.push_front(std::move(call)); }
  void SetBusy(bool) override {}

  std::deque<emulator::IncomingCall> calls;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::array<uint8_t, MAILBOX_LENGTH> bytes{};
  std::copy(SIGNATURE_TEXT, SIGNATURE_TEXT + SIGNATURE_LENGTH, bytes.begin());
  emulator::Window window(bytes.data());
  TargetLine line;
  emulator::BoardOptions options;
  options.station_id = emulator::MakeStationId("FUZZ BOARD");
  emulator::Board board(window, line, options, {});
  Clock::time_point now{};

  auto poll = [&] {
    auto before = bytes;
    board.Poll(now);
    // Most polls change nothing; only a change is looked at byte by byte.
    if (std::memcmp(bytes.data(), before.data(), bytes.size()) != 0) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != before[i]) FUZZ_CHECK(BoardMayWrite(i));
      }
    }
    if (bytes[COMMAND] != before[COMMAND]) {
      FUZZ_CHECK(std::find(std::begin(ANSWERS), std::end(ANSWERS), bytes[COMMAND]) !=
                 std::end(ANSWERS));
      if (bytes[COMMAND] == LOAD_DATA || bytes[COMMAND] == EOP || bytes[COMMAND] == EOT) {
        // A block handed over says how much of the buffer it fills.
        if (window.ReadWord(BLOCK_LENGTH) != before[BLOCK_LENGTH] + (before[BLOCK_LENGTH + 1] << 8))
          FUZZ_CHECK(window.ReadWord(BLOCK_LENGTH) <= DATA_BUFFER_LENGTH);
      }
    }
  };

  qxfax::fuzz::Input input({data, size});
  while (!input.Empty()) {
    switch (input.Byte() % 8) {
      case 0: {
        uint16_t offset = input.Word() % MAILBOX_LENGTH;
        window.Write(offset, input.Byte());
        break;
      }
      case 1:
        window.Write(COMMAND, POSTED[input.Byte() % std::size(POSTED)]);
        break;
      case 2:
        window.Write(COMMAND, input.Byte());
        break;
      case 3:
        window.WriteWord(BLOCK_LENGTH, input.Word());
        break;
      case 4:
        window.CopyIn(DATA_BUFFER, input.Take(input.Byte()));
        break;
      case 5: {
        emulator::IncomingCall call;
        call.caller = emulator::MakeStationId("CALLER");
        call.from = "fuzz";
        unsigned stretches = input.Byte() % 4;
        for (unsigned i = 0; i < stretches; ++i) {
          std::vector<uint8_t> stretch(input.Word() % 8192);
          for (std::size_t j = 0; j < stretch.size(); ++j) stretch[j] = static_cast<uint8_t>(j * 7);
          call.stretches.push_back(std::move(stretch));
        }
        line.calls.push_back(std::move(call));
        break;
      }
      case 6: {
        unsigned polls = input.Byte();
        for (unsigned i = 0; i < polls; ++i) {
          poll();
          now += std::chrono::milliseconds(1);
        }
        break;
      }
      case 7:
        now += std::chrono::milliseconds(10 * input.Word());
        poll();
        break;
    }
  }
  return 0;
}
