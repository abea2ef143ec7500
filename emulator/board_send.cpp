#include "emulator/board_send.h"

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/t30_result.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

using linux::BaseName;

}  // namespace

bool BoardSend::Header(std::span<const uint8_t> header) {
  header_.assign(header.begin(), header.end());
  return copy_->Header(header);
}

bool BoardSend::Block(std::span<const uint8_t> block) {
  if (copy_->Block(block)) return true;
  result_ = RESULT_NO_MEMORY;
  return false;
}

bool BoardSend::Finish() {
  std::string error;
  unsigned pages = 0;
  auto tiff = context_.set_pages(copy_->Stem(), header_, copy_->Started(), pages, error);
  if (!tiff) {
    Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the call: " + error);
    result_ = board::RESULT_PAGE_ERROR;
    return false;
  }
  Say("set " + BaseName(*tiff) + " as " + std::to_string(pages) +
      (pages == 1 ? " page" : " pages") + "; the fax call" + Starting());
  t30::CallSettings settings = CallSettingsFor(
      context_.line, t30::Role::CALLER, std::string(context_.own_id.begin(), context_.own_id.end()));
  settings.documents = {*tiff};
  std::string wav;
  if (WritesWav() && !context_.line.wav_dir.empty()) {
    wav = context_.line.wav_dir + "/" + BaseName(copy_->Stem()) + ".wav";
  }
  CallLog log(t30::Role::CALLER, context_.report);
  if (auto failed = RunCall(settings, log, wav)) {
    Say(failed->why);
    result_ = failed->result;
    if (!failed->record.empty()) copy_->SetCallLines(failed->record);
    return false;
  }
  return EndSentCall(log, pages, copy_, remote_, result_, context_.report);
}

void BoardSend::Abandon(uint8_t result, const std::string& why) {
  HangUp();
  if (copy_) copy_->Abandon(result, why);
  copy_.reset();
}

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

}  // namespace qxfax::emulator
