/*
 * Turns a fax call's events into report lines as they come, and keeps them for the record written
 * afterwards. Observer hands the call three callbacks; each stores its event first and then
 * reports it. The bit rate, page count and byte count are held in atomics, which another thread
 * may read while the call runs. The agreement, page list and end have no lock, so RecordLines
 * belongs after the call is over.
 */
#include "emulator/call_log.h"

#include <cstdio>

#include "emulator/quoted.h"

namespace qxfax::emulator {

namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

std::string PageText(const t30::PageReport& page) {
  return std::to_string(page.rows) + " rows, " + std::to_string(page.bytes) + " bytes, " +
         Seconds(page.line_seconds) + " into the call, " + std::to_string(page.bad_rows) +
         " bad rows";
}

}  // namespace

std::string ModemText(const t30::PhaseB& agreed) {
  return std::string(t30::ModemName(agreed.modem)) + " " + std::to_string(agreed.bit_rate) +
         " bit/s";
}

std::string EndText(const t30::CallEnd& end) {
  std::string text = std::string(t30::CompletionName(end.code)) + " (" +
                     t30::CompletionText(end.code) + ") after " + std::to_string(end.pages) +
                     (end.pages == 1 ? " page, " : " pages, ") + Seconds(end.line_seconds) +
                     " of line";
  if (end.watchdog) text += "; ended by the watchdog";
  if (end.short_pages > 0) text += "; " + std::to_string(end.short_pages) + " pages cut short";
  return text;
}

t30::CallObserver CallLog::Observer() {
  t30::CallObserver observer;
  observer.phase_b = [this](const t30::PhaseB& agreed) { PhaseB(agreed); };
  observer.page = [this](const t30::PageReport& page) { Page(page); };
  observer.end = [this](const t30::CallEnd& end) { Ended(end); };
  return observer;
}

void CallLog::PhaseB(const t30::PhaseB& agreed) {
  // A later phase B overwrites this one, so the record names only the last agreement; bit_rate_
  // repeats the rate for readers on other threads.
  agreed_ = agreed;
  bit_rate_ = agreed.bit_rate;
  Say(std::string("the far end calls itself ") + Quoted(agreed.far_ident) + "; " +
      ModemText(agreed) + ", " + (agreed.ecm ? "ECM" : "no ECM") + ", " +
      t30::CompressionName(agreed.compression) + ", " + t30::ResolutionName(agreed.resolution));
}

void CallLog::Page(const t30::PageReport& page) {
  pages_.push_back(page);
  // The bytes go up before the count: a reader that loads the count first, as
  // BoardSend::AheadSeconds does, then finds the bytes of every page it counted.
  confirmed_bytes_ += page.bytes;
  ++confirmed_;
  Say("page " + std::to_string(page.number) +
      (role_ == t30::Role::CALLER ? " sent: " : " received: ") + PageText(page));
}

void CallLog::Ended(const t30::CallEnd& end) {
  end_ = end;
  Say("the fax call ended: " + EndText(end));
}

std::string CallLog::RecordLines() const {
  std::string text;
  if (agreed_) {
    text += "far id: " + Quoted(agreed_->far_ident) + "\n";
    text += "modem: " + ModemText(*agreed_) + "\n";
    text += std::string("ecm: ") + (agreed_->ecm ? "yes" : "no") + "\n";
    text += std::string("compression: ") + t30::CompressionName(agreed_->compression) + "\n";
    text += std::string("resolution: ") + t30::ResolutionName(agreed_->resolution) + "\n";
  } else {
    // With no phase B reported, the modem, ECM, compression and resolution lines are left out too.
    text += "far id: (none: the far end never trained)\n";
  }
  for (const auto& page : pages_) {
    text += "page " + std::to_string(page.number) + ": " + PageText(page) + "\n";
  }
  text += "call: " + (end_ ? EndText(*end_) : std::string("(no end reported)")) + "\n";
  return text;
}

}  // namespace qxfax::emulator
