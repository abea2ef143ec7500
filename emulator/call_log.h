// What one end of a fax call tells as it goes: a report line for each
// event (the far end, the modem and rate, ECM and coding, each page, the
// end in words), and the same facts as lines for the call's record.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/board.h"
#include "t30/events.h"

namespace qxfax::emulator {

class CallLog {
 public:
  CallLog(t30::Role role, Report report) : role_(role), report_(std::move(report)) {}

  // Returns the observer to give the call; it must not outlive the log.
  t30::CallObserver Observer();
  void Say(const std::string& text) const { if (report_) report_(text); }

  const std::optional<t30::PhaseB>& Agreed() const { return agreed_; }
  const std::vector<t30::PageReport>& Pages() const { return pages_; }
  const std::optional<t30::CallEnd>& End() const { return end_; }
  // Returns how many pages the call has confirmed so far; unlike the rest,
  // it may be asked from another thread than the call's.
  unsigned Confirmed() const { return confirmed_.load(); }
  // Returns how many bytes those pages took on the line, coded as the call
  // agreed; from any thread, too.
  uint64_t ConfirmedBytes() const { return confirmed_bytes_.load(); }
  // Returns the image bit rate the call agreed last, 0 before it has;
  // from any thread, too.
  unsigned BitRate() const { return bit_rate_.load(); }

  // Returns the record's lines: "far id: ...", "modem: V.17 14400 bit/s",
  // "ecm: ...", "compression: ...", "page N: ...", "call: ..." (the end in
  // words), each ending in a newline.
  std::string RecordLines() const;

 private:
  void PhaseB(const t30::PhaseB& agreed);
  void Page(const t30::PageReport& page);
  void Ended(const t30::CallEnd& end);

  t30::Role role_;
  Report report_;
  std::optional<t30::PhaseB> agreed_;
  std::vector<t30::PageReport> pages_;
  std::optional<t30::CallEnd> end_;
  std::atomic<unsigned> confirmed_{0};
  std::atomic<uint64_t> confirmed_bytes_{0};
  std::atomic<unsigned> bit_rate_{0};
};

// Returns "V.17 14400 bit/s" for what the call agreed.
std::string ModemText(const t30::PhaseB& agreed);
// Returns "the call ended: ..." in words, for the report and the record.
std::string EndText(const t30::CallEnd& end);

}  // namespace qxfax::emulator
