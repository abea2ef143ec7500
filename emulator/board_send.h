// A fax the board sends on a fax line, whatever the line: the program's
// blocks are kept in the outbox as they come; at the last one the document
// is set as pages (one TIFF Class F, the outbox's own fax-NNNN.tif) and
// sent in a T.30 call; the program hears how it went only once the far end
// has confirmed the last page. The line is the one thing its kinds do not
// share: a peer board on the peers' socket (fax_send.h) or a number on the
// IAX2 line (iax2_send.h).
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/fax_line_options.h"
#include "emulator/line.h"
#include "emulator/outbox.h"
#include "t30/settings.h"

namespace qxfax::emulator {

// Sets a fax's pages as one TIFF before its call: (stem, header, started,
// pages, error) -> the TIFF's path, or nothing with error (PageSetter's
// SetSentPages).
using SetSentPages = std::function<std::optional<std::string>(
    const std::string&, std::vector<uint8_t>, std::time_t, unsigned&, std::string&)>;

// What every fax call from this board shares.
struct FaxSendContext {
  FaxLineOptions line;
  StationId own_id{};  // the board's TSI
  SetSentPages set_pages;
  const std::atomic<bool>* stop = nullptr;
  Report report;
};

class CallLog;

// Ends a sent fax from how its call went, on whatever line it ran: the
// call's lines into copy's record and the far end's identifier into
// remote; returns true when every one of pages was confirmed (copy is
// finished and let go), false with the board's RESULT in result.
bool EndSentCall(const CallLog& log, unsigned pages, std::unique_ptr<StoredFax>& copy,
                 StationId& remote, uint8_t& result, const Report& report);

class BoardSend : public FarEnd {
 public:
  bool Header(std::span<const uint8_t> header) final;
  // The outbox's copy is what the pages are set from: a block it cannot
  // keep loses the call.
  bool Block(std::span<const uint8_t> block) final;
  // Sets the pages and runs the call on the line. Returns whether the far
  // end confirmed every page.
  bool Finish() final;
  void Abandon(uint8_t result, const std::string& why) final;
  StationId RemoteId() const final { return remote_; }
  uint8_t FailureResult() const final { return result_; }

 protected:
  // remote: the far end as the line knows it before the call says more.
  BoardSend(StationId remote, std::unique_ptr<StoredFax> copy, const FaxSendContext& context)
      : context_(context), remote_(remote), copy_(std::move(copy)) {}

  // How a line's call went before T.30 could say.
  struct LineFailure {
    uint8_t result;     // the board's RESULT
    std::string why;    // a report line
    std::string record; // lines for the fax's record; empty: none
  };
  // Runs the call with settings (the pages in settings.documents) on the
  // line, log hearing its events; wav: the file for its audio, empty for
  // none. Returns nothing once T.30 ran, whatever its end, or how the line
  // failed.
  virtual std::optional<LineFailure> RunCall(const t30::CallSettings& settings, CallLog& log,
                                             const std::string& wav) = 0;
  // Returns the report's words for where the call goes, after "the fax
  // call": " starts (audio)".
  virtual std::string Starting() const = 0;
  // The program or the board gave the call up: the line lets go at once.
  virtual void HangUp() {}
  // Returns whether the line writes the call's audio where --wav asks.
  virtual bool WritesWav() const { return false; }

  const FaxSendContext& Context() const { return context_; }
  void Say(const std::string& text) const { if (context_.report) context_.report(text); }

 private:
  const FaxSendContext& context_;

  StationId remote_;
  std::unique_ptr<StoredFax> copy_;
  std::vector<uint8_t> header_;
  uint8_t result_ = board::RESULT_PHASE_D;
};

}  // namespace qxfax::emulator
