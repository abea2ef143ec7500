// A line for the board under test: keeps what each far end was given and
// hands out the calls a test queues.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "emulator/line.h"

namespace qxfax::test {

// What one far end (a dialled station or the font store) was given.
struct FarEndLog {
  emulator::CallInfo info;
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
  std::vector<std::size_t> block_lengths;
  bool finished = false;
  std::optional<uint8_t> abandoned;  // the result it was cut with
};

class FakeLine final : public emulator::Line {
 public:
  std::unique_ptr<emulator::FarEnd> Dial(const emulator::CallInfo& info,
                                         uint8_t& failure) override;
  std::unique_ptr<emulator::FarEnd> StoreFont(const emulator::CallInfo& info) override;
  std::optional<emulator::IncomingCall> TakeIncoming() override;
  void GiveBack(emulator::IncomingCall call) override { calls.push_front(std::move(call)); }
  void SetBusy(bool now_busy) override { busy = now_busy; }

  std::optional<uint8_t> dial_failure;           // set: every dial fails so
  emulator::StationId remote_id = emulator::MakeStationId("FAR END");
  std::deque<emulator::IncomingCall> calls;
  std::vector<std::shared_ptr<FarEndLog>> faxes;
  std::vector<std::shared_ptr<FarEndLog>> fonts;
  bool busy = false;
};

}  // namespace qxfax::test
