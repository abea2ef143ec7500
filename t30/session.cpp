#include "t30/private/session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "t30/document_feed.h"
#include "t30/private/dcs_check.h"
#include "t30/private/page_copy.h"

namespace qxfax::t30 {
namespace {

// A frame as the real-time handler gives it: address, control, then the
// frame's code with its X bit (the lowest), then its information field.
constexpr int FCF = 2;
constexpr int FIF = 3;
constexpr uint8_t X_BIT = 0x01;

int ModemBits(const Modems& modems) {
  return (modems.v27ter ? T30_SUPPORT_V27TER : 0) | (modems.v29 ? T30_SUPPORT_V29 : 0) |
         (modems.v17 ? T30_SUPPORT_V17 : 0);
}

int CompressionBits(const Compressions& compressions) {
  return (compressions.t4_1d ? T30_SUPPORT_T4_1D_COMPRESSION : 0) |
         (compressions.t4_2d ? T30_SUPPORT_T4_2D_COMPRESSION : 0) |
         (compressions.t6 ? T30_SUPPORT_T6_COMPRESSION : 0);
}

// Returns the modem that DCS bits 11 to 14 name (T.30 table 2): bit 14 is
// V.17's alone, bit 11 without it V.29, neither V.27ter.
Modem ModemOfDcs(uint8_t rate_bits) {
  if (rate_bits & 0x08) return Modem::V17;
  if (rate_bits & 0x01) return Modem::V29;
  return Modem::V27TER;
}

Compression CompressionOf(int encoding) {
  switch (encoding) {
    case T4_COMPRESSION_ITU_T4_1D: return Compression::T4_1D;
    case T4_COMPRESSION_ITU_T4_2D: return Compression::T4_2D;
    case T4_COMPRESSION_ITU_T6: return Compression::T6;
    default: return Compression::NONE;
  }
}

Resolution ResolutionOf(int y_resolution) {
  switch (y_resolution) {
    case 0: return Resolution::NONE;
    case T4_Y_RESOLUTION_STANDARD: return Resolution::STANDARD;
    case T4_Y_RESOLUTION_FINE: return Resolution::FINE;
    default: return Resolution::OTHER;
  }
}

std::string PageName(unsigned number) {
  char name[32];
  std::snprintf(name, sizeof name, "page-%03u.tif", number);
  return name;
}

}  // namespace

Session::Session(CallSettings settings, CallObserver observer)
    : settings_(std::move(settings)), observer_(std::move(observer)) {}

Session::~Session() {
  if (!receiving_.empty()) unlink(receiving_.c_str());
}

bool Session::Attach(t30_state_t* t30, std::string& error) {
  t30_ = t30;
  // SpanDSP's own log goes to standard error unless told otherwise; the
  // events say what the owner needs.
  span_log_set_level(t30_get_logging_state(t30), SPAN_LOG_NONE);
  t30_set_tx_ident(t30, settings_.ident.c_str());
  t30_set_supported_modems(t30, ModemBits(settings_.modems));
  t30_set_supported_compressions(t30, CompressionBits(settings_.compressions));
  t30_set_ecm_capability(t30, settings_.ecm);
  t30_set_supported_resolutions(
      t30, T30_SUPPORT_STANDARD_RESOLUTION | (settings_.fine ? T30_SUPPORT_FINE_RESOLUTION : 0) |
               T30_SUPPORT_R8_RESOLUTION);
  t30_set_phase_b_handler(t30, OnPhaseB, this);
  t30_set_phase_d_handler(t30, OnPhaseD, this);
  t30_set_phase_e_handler(t30, OnPhaseE, this);
  t30_set_real_time_frame_handler(t30, OnFrame, this);
  if (settings_.role == Role::CALLER) {
    documents_.assign(settings_.documents.begin() + 1, settings_.documents.end());
    t30_set_tx_file(t30, settings_.documents.front().c_str(), -1, -1);
    t30_set_document_handler(t30, OnDocument, this);
    return true;
  }
  // Every page goes into one file SpanDSP owns for the call; each is copied
  // out once confirmed. mkstemp makes it ours before SpanDSP opens it by name.
  std::string name = settings_.receive_folder + "/.receiving-XXXXXX";
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = settings_.receive_folder + ": cannot make the file pages are received into";
    return false;
  }
  close(fd);
  receiving_ = name;
  t30_set_rx_encoding(t30, T4_COMPRESSION_ITU_T6);
  t30_set_rx_file(t30, receiving_.c_str(), -1);
  return true;
}

void Session::Count(unsigned samples) {
  samples_ += samples;
  if (end_ || samples_ < uint64_t{settings_.max_call_seconds} * SAMPLES_PER_SECOND) return;
  watchdog_ = true;
  t30_terminate(t30_);
  // t30_terminate reports phase E only for a call it sees as active.
  if (!end_) Finish(T30_ERR_CALLDROPPED);
}

void Session::AddDocument(const std::string& path) { documents_.push_back(path); }

void Session::Hangup() {
  if (end_) return;
  t30_terminate(t30_);
  if (!end_) Finish(T30_ERR_CALLDROPPED);
}

// SpanDSP calls this once it has taken a DIS, DTC or DCS; what it returns
// becomes the call's status, and anything but OK ends the call with DCN.
// Returns INCOMPATIBLE for a DCS from the far end that asks for what we
// did not offer (0.0.6 would go on and crash on an invalid page width),
// OK otherwise.
int Session::OnPhaseB(t30_state_t*, void* user, int result) {
  auto* self = static_cast<Session*>(user);
  if ((result & ~X_BIT) != (T30_DCS & ~X_BIT) || !self->dcs_in_) return T30_ERR_OK;
  if (!DcsNotOffered(*self->dcs_in_, self->settings_)) return T30_ERR_OK;
  return T30_ERR_INCOMPATIBLE;
}

void Session::OnFrame(t30_state_t*, void* user, int incoming, const uint8_t* frame, int len) {
  auto* self = static_cast<Session*>(user);
  if (len <= FCF) return;
  uint8_t fcf = frame[FCF] & ~X_BIT;
  if (fcf == (T30_DCS & ~X_BIT) && len > FIF + 1) self->dcs_rate_bits_ = (frame[FIF + 1] >> 2) & 0x0F;
  // The far end's DCS, kept for the phase B handler that SpanDSP calls
  // right after it.
  if (fcf == (T30_DCS & ~X_BIT) && incoming) self->dcs_in_.emplace(frame + FIF, frame + len);
  // CFR ends phase B either way: the sender receives it, the receiver sends it.
  bool cfr_for_us = (self->settings_.role == Role::CALLER) == static_cast<bool>(incoming);
  if (fcf == (T30_CFR & ~X_BIT) && cfr_for_us) self->Agreed();
}

void Session::Agreed() {
  t30_stats_t stats;
  t30_get_transfer_statistics(t30_, &stats);
  PhaseB agreed;
  const char* far = t30_get_rx_ident(t30_);
  agreed.far_ident = far ? far : "";
  agreed.modem = ModemOfDcs(dcs_rate_bits_);
  agreed.bit_rate = static_cast<unsigned>(stats.bit_rate);
  agreed.ecm = stats.error_correcting_mode;
  agreed.compression = CompressionOf(stats.encoding);
  agreed.resolution = ResolutionOf(stats.y_resolution);
  if (observer_.phase_b) observer_.phase_b(agreed);
}

int Session::OnPhaseD(t30_state_t* t30, void* user, int) {
  auto* self = static_cast<Session*>(user);
  t30_stats_t stats;
  t30_get_transfer_statistics(t30, &stats);
  // Phase D comes for every post-page exchange; a page counts only once
  // SpanDSP has counted it as sent (MCF) or as received whole.
  unsigned counted = static_cast<unsigned>(self->settings_.role == Role::CALLER ? stats.pages_tx
                                                                                 : stats.pages_rx);
  while (self->pages_ + self->short_pages_ < counted) self->PageConfirmed(stats);
  return T30_ERR_OK;
}

void Session::PageConfirmed(const t30_stats_t& stats) {
  unsigned index = pages_ + short_pages_;
  PageReport page;
  page.number = index + 1;
  page.rows = static_cast<unsigned>(stats.length);
  page.width = static_cast<unsigned>(stats.width);
  page.bytes = static_cast<unsigned>(stats.image_size);
  page.bad_rows = static_cast<unsigned>(stats.bad_rows);
  page.line_seconds = LineSeconds();
  if (settings_.role == Role::ANSWERER) {
    if (page.rows < settings_.min_page_rows) {
      ++short_pages_;
      return;
    }
    std::string file = settings_.receive_folder + "/" + PageName(pages_ + 1);
    std::string error;
    const char* sender = t30_get_rx_ident(t30_);
    if (!CopyTiffPage(receiving_, index, file, sender ? sender : "", error)) {
      // The page is lost to us; the far end has its MCF all the same, so
      // the call cannot be told. Counted as a page not taken.
      ++short_pages_;
      return;
    }
    page.number = pages_ + 1;
    page.file = file;
  }
  ++pages_;
  if (observer_.page) observer_.page(page);
}

int Session::OnDocument(t30_state_t* t30, void* user, int) {
  auto* self = static_cast<Session*>(user);
  if (self->documents_.empty() && self->settings_.feed) {
    if (auto given = self->settings_.feed->Take()) self->documents_.push_back(std::move(*given));
  }
  if (self->documents_.empty()) return 0;
  // Another document: SpanDSP ends this one with EOM and opens the file
  // named now when the far end has sent its DIS again.
  t30_set_tx_file(t30, self->documents_.front().c_str(), -1, -1);
  self->documents_.pop_front();
  return 1;
}

void Session::OnPhaseE(t30_state_t*, void* user, int code) {
  static_cast<Session*>(user)->Finish(code);
}

void Session::Finish(int code) {
  if (end_) return;
  CallEnd end;
  end.code = static_cast<Completion>(code);
  end.text = t30_completion_code_to_str(code);
  end.pages = pages_;
  end.short_pages = short_pages_;
  end.watchdog = watchdog_;
  end.line_seconds = LineSeconds();
  end_ = end;
  if (observer_.end) observer_.end(*end_);
}

}  // namespace qxfax::t30
