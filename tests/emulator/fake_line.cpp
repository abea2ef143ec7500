/*
 * Plays the line in memory and records what each far end is given. Dial and StoreFont each make a
 * log, keep it in the line's own list and share it with the FakeFarEnd they return, so a test can
 * still read it once that far end is destroyed. Incoming calls come off the front of a queue.
 */
#include "tests/emulator/fake_line.h"

namespace qxfax::test {

namespace {

class FakeFarEnd final : public emulator::FarEnd {
 public:
  FakeFarEnd(std::shared_ptr<FarEndLog> log, emulator::StationId remote)
      : log_(std::move(log)), remote_(remote) {}
  bool Header(std::span<const uint8_t> header) override {
    log_->header.assign(header.begin(), header.end());
    return true;
  }
  bool Block(std::span<const uint8_t> block) override {
    log_->data.insert(log_->data.end(), block.begin(), block.end());
    // data joins the blocks, so the lengths keep their bounds: blocks of 3 and 5 bytes leave 8
    // bytes and {3, 5}.
    log_->block_lengths.push_back(block.size());
    return true;
  }
  bool Finish() override {
    log_->finished = true;
    return true;
  }
  void Abandon(uint8_t result, const std::string&) override { log_->abandoned = result; }
  emulator::StationId RemoteId() const override { return remote_; }

 private:
  std::shared_ptr<FarEndLog> log_;
  emulator::StationId remote_;
};

}  // namespace

std::unique_ptr<emulator::FarEnd> FakeLine::Dial(const emulator::CallInfo& info,
                                                 uint8_t& failure) {
  auto log = std::make_shared<FarEndLog>();
  log->info = info;
  // Kept before the failure check, so a refused dial is logged too.
  faxes.push_back(log);
  if (dial_failure) {
    failure = *dial_failure;
    return nullptr;
  }
  return std::make_unique<FakeFarEnd>(log, remote_id);
}

std::unique_ptr<emulator::FarEnd> FakeLine::StoreFont(const emulator::CallInfo& info) {
  auto log = std::make_shared<FarEndLog>();
  log->info = info;
  fonts.push_back(log);
  return std::make_unique<FakeFarEnd>(log, emulator::StationId{});
}

std::optional<emulator::IncomingCall> FakeLine::TakeIncoming() {
  // front() on an empty deque is undefined, hence the check first.
  if (calls.empty()) return std::nullopt;
  auto call = std::move(calls.front());
  calls.pop_front();
  return call;
}

}  // namespace qxfax::test
