#include "emulator/board_send.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "board/results.h"
#include "emulator/call_log.h"
#include "emulator/t30_result.h"
#include "platform/linux/paths.h"
#include "t30/document_feed.h"

namespace qxfax::emulator {

namespace {

using linux::BaseName;
using linux::Beside;

std::string PagesText(unsigned pages) {
  return std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

// T.30 asks for the next page as the last one given ends, and a program
// that hands its fax over more slowly than the line sends it leaves none.
std::string Outrun(unsigned pages) {
  return "the line took the pages faster than the program gave them: the call ended after " +
         PagesText(pages);
}

}  // namespace

BoardSend::~BoardSend() {
  // The board abandons or finishes every call before it lets go of it;
  // this is the last resort, for a call thread still running.
  if (direct_ && direct_->thread.joinable()) {
    direct_->stop = true;
    direct_->thread.join();
  }
}

bool BoardSend::Header(std::span<const uint8_t> header) {
  header_.assign(header.begin(), header.end());
  return copy_->Header(header);
}

bool BoardSend::Block(std::span<const uint8_t> block) {
  if (copy_->Block(block)) {
    bytes_ += block.size();
    return true;
  }
  result_ = RESULT_NO_MEMORY;
  return false;
}

std::optional<SentSet> BoardSend::Set(const SentStretch& stretch, std::string& error) const {
  return context_.set_pages(copy_->Stem(), header_, copy_->Started(), stretch, error);
}

std::optional<unsigned> BoardSend::LaidOut(std::string& error) const {
  SentStretch count;
  count.prefix = bytes_;
  count.count_only = true;
  auto counted = Set(count, error);
  if (!counted) return std::nullopt;
  return counted->laid_out;
}

void BoardSend::LineFailed(const LineFailure& failure) {
  Say(failure.why);
  result_ = failure.result;
  if (!failure.record.empty()) copy_->SetCallLines(failure.record);
}

t30::CallSettings BoardSend::Settings() const {
  return CallSettingsFor(context_.line, t30::Role::CALLER,
                         std::string(context_.own_id.begin(), context_.own_id.end()));
}

std::string BoardSend::WavPath() const {
  if (!WritesWav() || context_.line.wav_dir.empty()) return "";
  return context_.line.wav_dir + "/" + BaseName(copy_->Stem()) + ".wav";
}

bool BoardSend::Finish() {
  std::string error;
  auto set = Set(SentStretch{}, error);
  if (!set) {
    Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the call: " + error);
    result_ = board::RESULT_PAGE_ERROR;
    return false;
  }
  Say("set " + BaseName(set->tiff) + " as " + PagesText(set->pages) + "; the fax call" +
      Starting());
  t30::CallSettings settings = Settings();
  settings.documents = {set->tiff};
  CallLog log(t30::Role::CALLER, context_.report);
  if (auto failed = RunCall(settings, log, WavPath(), context_.stop)) {
    LineFailed(*failed);
    return false;
  }
  return EndSentCall(log, set->pages, copy_, remote_, result_, context_.report);
}

std::optional<bool> BoardSend::Room() {
  if (!RealTime() || bytes_ == 0) return true;
  if (!direct_) {
    // Counting the text so far is one reading of it, a few milliseconds
    // for a long fax; the fax's pages are set only once.
    std::string error;
    auto laid_out = LaidOut(error);
    if (!laid_out) {
      Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the call: " + error);
      result_ = board::RESULT_PAGE_ERROR;
      return false;
    }
    if (*laid_out <= MEMORY_PAGES) return true;
    return StartDirect();
  }
  if (context_.stop != nullptr && *context_.stop) direct_->stop = true;
  if (direct_->over) {
    EndedEarly();
    return false;
  }
  // T.30 asks for the next document before the page on the line is
  // confirmed: with none waiting the program is never held, or the call
  // would end at that page.
  if (direct_->feed->Waiting()) {
    double ahead = AheadSeconds();
    if (ahead >= MOST_AHEAD_SECONDS) return std::nullopt;
    if (ahead >= AHEAD_SECONDS) {
      unsigned confirmed = direct_->log.Confirmed();
      if (confirmed == direct_->let_at) return std::nullopt;
      direct_->let_at = confirmed;
    }
  }
  return GiveStretch(false);
}

double BoardSend::AheadSeconds() const {
  const Direct& direct = *direct_;
  unsigned rate = direct.log.BitRate();
  if (rate == 0) rate = ASSUMED_BIT_RATE;
  // Our pages are coded T.4 1-D; the line may code them in a third of
  // that (T.6), or take more (fill for a slow far end's scan line time).
  // The pages confirmed say which, once there are any.
  // The count is read before the bytes: a page confirmed in between only
  // makes the share seem larger, never a page counted twice.
  unsigned confirmed = std::min<std::size_t>(direct.log.Confirmed(), direct.page_bytes.size());
  double line_bytes = static_cast<double>(direct.log.ConfirmedBytes());
  double ours = 0, ahead = 0;
  for (unsigned page = 0; page < direct.page_bytes.size(); ++page) {
    (page < confirmed ? ours : ahead) += direct.page_bytes[page];
  }
  double share = confirmed > 0 && ours > 0 ? line_bytes / ours : 1.0;
  return ahead * share * 8 / rate * LINE_OVERHEAD;
}

std::optional<SentSet> BoardSend::SetStretch(unsigned first, bool whole) {
  Direct& direct = *direct_;
  SentStretch stretch;
  stretch.first = first;
  if (!whole) stretch.prefix = bytes_;
  stretch.page_total = false;
  stretch.tiff = Beside(copy_->Stem(), "." + BaseName(copy_->Stem()) + ".stretch-" +
                                           std::to_string(++direct.stretches) + ".tif");
  std::string error;
  auto set = Set(stretch, error);
  if (!set) {
    Say("cannot set the pages of " + BaseName(copy_->Stem()) + " from page " +
        std::to_string(first) + " on: " + error);
    result_ = board::RESULT_PAGE_ERROR;
    return std::nullopt;
  }
  if (set->pages == 0) return set;
  direct.files.push_back(set->tiff);
  // The line time ahead is reckoned from the stretch's size, shared out
  // between its pages; the line codes them no larger.
  struct stat st {};
  double each = stat(set->tiff.c_str(), &st) == 0 ? double(st.st_size) / set->pages : 0;
  direct.page_bytes.resize(first - 1 + set->pages);
  std::fill(direct.page_bytes.begin() + (first - 1), direct.page_bytes.end(), each);
  return set;
}

bool BoardSend::StartDirect() {
  direct_ = std::make_unique<Direct>(context_.report);
  direct_->feed = std::make_shared<t30::DocumentFeed>();
  auto set = SetStretch(1, false);
  if (!set || set->pages == 0) {
    if (set) {
      Say("cannot set the pages of " + BaseName(copy_->Stem()) + " for the call: no page is complete");
      result_ = board::RESULT_PAGE_ERROR;
    }
    EndDirect();
    return false;
  }
  Direct& direct = *direct_;
  direct.given = set->pages;
  Say(BaseName(copy_->Stem()) + " fills more than " + PagesText(MEMORY_PAGES) +
      ": it goes out as it comes, its pages headed \"P.n\"; the fax call" + Starting() + " with " +
      PagesText(direct.given));
  t30::CallSettings settings = Settings();
  settings.documents = {set->tiff};
  settings.feed = direct.feed;
  direct.thread = std::thread([this, &direct, settings, wav = WavPath()] {
    direct.failure = RunCall(settings, direct.log, wav, &direct.stop);
    direct.over = true;
  });
  return true;
}

bool BoardSend::GiveStretch(bool whole) {
  Direct& direct = *direct_;
  // A document still waiting for the line is set again with the pages
  // completed since: one phase B for all of them.
  if (direct.waiting && !direct.feed->Waiting()) direct.waiting.reset();  // taken
  if (!whole) {
    // Most blocks complete no page: counting costs a reading of the text,
    // setting the waiting document again costs drawing its pages.
    std::string error;
    auto laid_out = LaidOut(error);
    if (laid_out && *laid_out - 1 <= direct.given) return true;
  }
  unsigned first = direct.waiting ? direct.waiting->first : direct.given + 1;
  auto set = SetStretch(first, whole);
  if (!set) return false;
  if (whole) total_ = set->laid_out;
  unsigned last = first + set->pages - 1;
  if (set->pages == 0 || last <= direct.given) {
    if (!set->tiff.empty()) unlink(set->tiff.c_str());
    return true;
  }
  if (!direct.waiting) {
    direct.feed->Give(set->tiff);
  } else if (direct.feed->Replace(direct.waiting->path, set->tiff)) {
    unlink(direct.waiting->path.c_str());
  } else {
    // The call took the waiting document meanwhile: what is new comes
    // after it.
    unlink(set->tiff.c_str());
    direct.waiting.reset();
    return GiveStretch(whole);
  }
  direct.waiting = Direct::Waiting{set->tiff, first};
  direct.given = last;
  return true;
}

bool BoardSend::BeginFinish() {
  if (!direct_) return false;
  if (!GiveStretch(true)) {
    direct_->stop = true;
    HangUp();
  }
  return true;
}

std::optional<bool> BoardSend::Finished() {
  if (!direct_) return Finish();
  if (context_.stop != nullptr && *context_.stop) direct_->stop = true;
  if (!direct_->over) return std::nullopt;
  direct_->thread.join();
  const CallLog& log = direct_->log;
  if (direct_->failure) {
    LineFailed(*direct_->failure);
    EndDirect();
    return false;
  }
  if (total_ == 0) {
    // The rest of the pages could not be set, which was said then.
    copy_->SetCallLines(log.RecordLines());
    EndDirect();
    return false;
  }
  // The outbox keeps the fax as it went out: set again whole, with the
  // same headers, while the stretches go.
  std::string error;
  SentStretch whole;
  whole.page_total = false;
  if (!Set(whole, error)) {
    Say("cannot keep the pages of " + BaseName(copy_->Stem()) + " as they went out: " + error);
  }
  if (log.End() && log.End()->code == t30::Completion::OK && log.End()->pages < total_) {
    Say(Outrun(log.End()->pages) + " of " + std::to_string(total_));
  }
  bool sent = EndSentCall(log, total_, copy_, remote_, result_, context_.report);
  EndDirect();
  return sent;
}

void BoardSend::EndedEarly() {
  Direct& direct = *direct_;
  direct.thread.join();
  if (direct.failure) return LineFailed(*direct.failure);
  copy_->SetCallLines(direct.log.RecordLines());
  const auto& end = direct.log.End();
  t30::Completion code = end ? end->code : t30::Completion::CALLDROPPED;
  if (code == t30::Completion::OK) {
    Say(Outrun(end->pages));
    code = t30::Completion::CALLDROPPED;
  }
  result_ = T30Result(code, t30::Role::CALLER).value_or(board::RESULT_PHASE_D);
}

void BoardSend::EndDirect() {
  if (!direct_) return;
  direct_->stop = true;
  if (direct_->thread.joinable()) {
    HangUp();
    direct_->thread.join();
  }
  for (const auto& file : direct_->files) unlink(file.c_str());
  direct_.reset();
}

void BoardSend::Abandon(uint8_t result, const std::string& why) {
  if (direct_) {
    EndDirect();
  } else {
    HangUp();
  }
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
