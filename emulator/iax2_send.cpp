#include "emulator/iax2_send.h"

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/quoted.h"
#include "emulator/t30_result.h"

namespace qxfax::emulator {

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The board's RESULT for a call the line could not carry to its end.
uint8_t LineResult(PlaceOutcome outcome) {
  switch (outcome) {
    case PlaceOutcome::BUSY:
      return board::RESULT_BUSY;
    case PlaceOutcome::NO_ANSWER:
      return board::RESULT_NO_CARRIER;
    case PlaceOutcome::LINE_IN_USE:
      return board::RESULT_NO_DIAL_TONE;
    case PlaceOutcome::FAILED:
    case PlaceOutcome::RAN:
      break;
  }
  return board::RESULT_PHASE_B;
}

class Iax2Send final : public FarEnd {
 public:
  Iax2Send(Iax2Line& line, std::string number, std::unique_ptr<StoredFax> copy,
           const FaxSendContext& context)
      : line_(line), number_(std::move(number)), remote_(MakeStationId(number_)),
        copy_(std::move(copy)), context_(context) {}

  bool Header(std::span<const uint8_t> header) override {
    header_.assign(header.begin(), header.end());
    return copy_->Header(header);
  }
  // The outbox's copy is what the pages are set from: a block it cannot
  // keep loses the call.
  bool Block(std::span<const uint8_t> block) override {
    if (copy_->Block(block)) return true;
    result_ = RESULT_NO_MEMORY;
    return false;
  }
  bool Finish() override;
  void Abandon(uint8_t result, const std::string& why) override {
    if (copy_) copy_->Abandon(result, why);
    copy_.reset();
  }
  StationId RemoteId() const override { return remote_; }
  uint8_t FailureResult() const override { return result_; }

 private:
  void Say(const std::string& text) const { if (context_.report) context_.report(text); }

  Iax2Line& line_;
  std::string number_;
  StationId remote_;
  std::unique_ptr<StoredFax> copy_;
  const FaxSendContext& context_;
  std::vector<uint8_t> header_;
  uint8_t result_ = board::RESULT_PHASE_D;
};

bool Iax2Send::Finish() {
  std::string error;
  unsigned pages = 0;
  auto tiff = context_.set_pages(copy_->Stem(), header_, copy_->Started(), pages, error);
  if (!tiff) {
    Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the call: " + error);
    result_ = board::RESULT_PAGE_ERROR;
    return false;
  }
  Say("set " + BaseName(*tiff) + " as " + std::to_string(pages) +
      (pages == 1 ? " page" : " pages") + "; the fax call to " + Quoted(number_) +
      " starts on the IAX2 line");
  t30::CallSettings settings = CallSettingsFor(
      context_.line, t30::Role::CALLER, std::string(context_.own_id.begin(), context_.own_id.end()));
  settings.documents = {*tiff};
  CallLog log(t30::Role::CALLER, context_.report);
  PlaceOutcome outcome = line_.Place(number_, settings, log, context_.stop, error);
  if (outcome != PlaceOutcome::RAN) {
    Say(error);
    result_ = LineResult(outcome);
    copy_->SetCallLines("call: " + error + "\n");
    return false;
  }
  return EndSentCall(log, pages, copy_, remote_, result_, context_.report);
}

}  // namespace

std::unique_ptr<FarEnd> MakeIax2Send(Iax2Line& line, std::string number,
                                     std::unique_ptr<StoredFax> copy,
                                     const FaxSendContext& context) {
  return std::make_unique<Iax2Send>(line, std::move(number), std::move(copy), context);
}

}  // namespace qxfax::emulator
