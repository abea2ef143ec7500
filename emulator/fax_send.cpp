#include "emulator/fax_send.h"

#include <sys/socket.h>
#include <unistd.h>

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/fax_link.h"
#include "emulator/t30_result.h"

namespace qxfax::emulator {

namespace {

class FaxSend final : public FarEnd {
 public:
  FaxSend(int fd, StationId greeted, std::unique_ptr<StoredFax> copy,
          const FaxSendContext& context)
      : fd_(fd), remote_(greeted), copy_(std::move(copy)), context_(context) {}
  ~FaxSend() override { close(fd_); }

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
    shutdown(fd_, SHUT_RDWR);
    if (copy_) copy_->Abandon(result, why);
    copy_.reset();
  }
  StationId RemoteId() const override { return remote_; }
  uint8_t FailureResult() const override { return result_; }

 private:
  void Say(const std::string& text) const { if (context_.report) context_.report(text); }

  int fd_;
  StationId remote_;
  std::unique_ptr<StoredFax> copy_;
  const FaxSendContext& context_;
  std::vector<uint8_t> header_;
  uint8_t result_ = board::RESULT_PHASE_D;
};

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool FaxSend::Finish() {
  std::string error;
  unsigned pages = 0;
  auto tiff = context_.set_pages(copy_->Stem(), header_, copy_->Started(), pages, error);
  if (!tiff) {
    Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the call: " + error);
    result_ = board::RESULT_PAGE_ERROR;
    return false;
  }
  Say("set " + BaseName(*tiff) + " as " + std::to_string(pages) +
      (pages == 1 ? " page" : " pages") + "; the fax call starts (" +
      LineKindName(context_.line.kind) + ")");
  if (!SendAll(fd_, &peer::FAX_START, 1, peer::SEND_WAIT_MS, context_.stop)) {
    Say("the peer board hung up before the fax call");
    result_ = board::RESULT_NO_CARRIER;
    return false;
  }
  t30::CallSettings settings = CallSettingsFor(
      context_.line, t30::Role::CALLER, std::string(context_.own_id.begin(), context_.own_id.end()));
  settings.documents = {*tiff};
  std::string wav;
  if (!context_.line.wav_dir.empty()) wav = context_.line.wav_dir + "/" + BaseName(copy_->Stem()) + ".wav";
  CallLog log(t30::Role::CALLER, context_.report);
  if (!RunFaxLink(fd_, settings, context_.line, log, context_.stop, wav, error)) {
    Say("the fax call cannot start: " + error);
    result_ = board::RESULT_PHASE_B;
    return false;
  }
  return EndSentCall(log, pages, copy_, remote_, result_, context_.report);
}

}  // namespace

bool EndSentCall(const CallLog& log, unsigned pages, std::unique_ptr<StoredFax>& copy,
                 StationId& remote, uint8_t& result, const Report& report) {
  copy->SetCallLines(log.RecordLines());
  if (log.Agreed()) remote = MakeStationId(log.Agreed()->far_ident);
  const auto& end = log.End();
  if (end && end->code == t30::Completion::OK && end->pages == pages) {
    bool kept = copy->Finish();
    copy.reset();
    if (!kept && report) report("the outbox could not finish its record of the fax; it went out all the same");
    return true;
  }
  // A call that ended well short of its pages is no good call.
  t30::Completion code = end ? end->code : t30::Completion::CALLDROPPED;
  if (code == t30::Completion::OK) code = t30::Completion::CALLDROPPED;
  result = T30Result(code, t30::Role::CALLER).value_or(board::RESULT_PHASE_D);
  return false;
}

std::unique_ptr<FarEnd> MakeFaxSend(int fd, StationId greeted, std::unique_ptr<StoredFax> copy,
                                    const FaxSendContext& context) {
  return std::make_unique<FaxSend>(fd, greeted, std::move(copy), context);
}

}  // namespace qxfax::emulator
