// A fax the board sends on a fax line, whatever the line: the program's
// blocks are kept in the outbox as they come; the document is set as pages
// (TIFF Class F, in the end the outbox's own fax-NNNN.tif) and sent in a
// T.30 call; the program hears how it went only once the far end has
// confirmed the last page. The line is the one thing its kinds do not
// share: a peer board on the peers' socket (fax_send.h) or a number on the
// IAX2 line (iax2_send.h).
//
// A fax of up to MEMORY_PAGES pages goes from memory: set whole at the last
// block, its headers "P.n/N", and sent then. A longer one on a line that
// runs at a telephone line's pace would keep the program waiting for its
// answer to EOT longer than it polls, so it goes out as it comes: once the
// text fills more than MEMORY_PAGES pages the call starts with the pages
// that are complete, headed "P.n" since the total is not known yet. The
// pages completed after them follow as further documents (T.30's EOM), a
// document waiting for the line growing by each page completed until the
// call takes it, since every document costs a phase B. The program's next
// block waits while a document waits and the pages set and not yet
// confirmed would take AHEAD_SECONDS on the line (see there), so no answer
// takes much longer than a page; with no document waiting it never waits,
// since T.30 asks for the next one as the page on the line ends.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/call_log.h"
#include "emulator/fax_line_options.h"
#include "emulator/line.h"
#include "emulator/outbox.h"
#include "emulator/page_options.h"
#include "t30/settings.h"

namespace qxfax::t30 {
class DocumentFeed;
}

namespace qxfax::emulator {

// Sets a fax's pages as one TIFF for its call: (stem, header, started,
// which pages, error) -> what was set, or nothing with error (PageSetter's
// SetSentPages).
using SetSentPages = std::function<std::optional<SentSet>(
    const std::string&, std::vector<uint8_t>, std::time_t, const SentStretch&, std::string&)>;

// The most pages a fax sent from memory has: two dense pages of text at
// fine take about 65 s at 9,600 bit/s, which with the call's set-up is
// well inside the 131 s a program waits for its answer to EOT, and they
// are what the call going as it comes starts with, before the program's
// first wait.
constexpr unsigned MEMORY_PAGES = 2;
// How long on the line the pages set for a call going as it comes may
// take before the program is held: past AHEAD_SECONDS it gets a block for
// each page the line confirms, so that a hold lasts a page at most; past
// MOST_AHEAD_SECONDS (a call's first pages, a block of many short pages)
// it waits until they drop below. The answer to EOT comes after these, the
// last block's pages and a phase B: at 9,600 bit/s, with dense pages of
// about 32 s each, within about 100 s.
constexpr double AHEAD_SECONDS = 40.0;
constexpr double MOST_AHEAD_SECONDS = 60.0;
// The bit rate a page's time on the line is reckoned at before the call
// has agreed one: V.29's highest.
constexpr unsigned ASSUMED_BIT_RATE = 9600;
// A page takes the line longer than its bits at the bit rate: ECM's frame
// and the exchanges after each block and page add about a quarter (pages
// of 31 KB took 32.5 s at 9,600 bit/s, their image 26 s).
constexpr double LINE_OVERHEAD = 1.25;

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
  ~BoardSend() override;
  bool Header(std::span<const uint8_t> header) final;
  // The outbox's copy is what the pages are set from: a block it cannot
  // keep loses the call.
  bool Block(std::span<const uint8_t> block) final;
  // On a line at a telephone line's pace: starts the call once the text
  // fills more than MEMORY_PAGES pages, gives it each page completed, and
  // has no room while AHEAD_SECONDS of pages wait for the line.
  std::optional<bool> Room() final;
  // Sets the pages and runs the call on the line. Returns whether the far
  // end confirmed every page.
  bool Finish() final;
  // A call already going gets the rest of the pages; the board then waits
  // for it in Finished.
  bool BeginFinish() final;
  std::optional<bool> Finished() final;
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
  // line, log hearing its events, until it ends or stop is set; wav: the
  // file for its audio, empty for none. Returns nothing once T.30 ran,
  // whatever its end, or how the line failed. A call going as its fax comes
  // runs this on a thread of its own.
  virtual std::optional<LineFailure> RunCall(const t30::CallSettings& settings, CallLog& log,
                                             const std::string& wav,
                                             const std::atomic<bool>* stop) = 0;
  // Returns whether the line keeps a telephone line's pace, where a long
  // fax goes out as it comes.
  virtual bool RealTime() const = 0;
  // Returns the report's words for where the call goes, after "the fax
  // call": " starts (audio)".
  virtual std::string Starting() const = 0;
  // The program or the board gave the call up: the line lets go at once.
  // It may come from another thread than the call's.
  virtual void HangUp() {}
  // Returns whether the line writes the call's audio where --wav asks.
  virtual bool WritesWav() const { return false; }

  const FaxSendContext& Context() const { return context_; }
  void Say(const std::string& text) const { if (context_.report) context_.report(text); }

 private:
  // A call going as its fax comes, on a thread of its own.
  struct Direct {
    explicit Direct(const Report& report) : log(t30::Role::CALLER, report) {}
    std::shared_ptr<t30::DocumentFeed> feed;
    CallLog log;
    std::atomic<bool> stop{false};
    std::atomic<bool> over{false};
    std::optional<LineFailure> failure;  // the call thread's; read once over
    std::thread thread;
    unsigned given = 0;               // pages given to the call
    // The document given and, as far as the board knows, not yet taken.
    struct Waiting {
      std::string path;
      unsigned first = 0;
    };
    std::optional<Waiting> waiting;
    std::vector<double> page_bytes;   // each page given, coded
    std::vector<std::string> files;   // the stretches, removed after the call
    unsigned stretches = 0;           // stretches made, for their names
    unsigned let_at = 0;              // pages confirmed when a block last went past AHEAD_SECONDS
  };

  std::optional<SentSet> Set(const SentStretch& stretch, std::string& error) const;
  // Returns how many pages the text so far fills, the last, open one
  // included; nothing with error when it cannot be read.
  std::optional<unsigned> LaidOut(std::string& error) const;
  // The line failed the call before T.30 could say: result_, the report
  // and the fax's record say how.
  void LineFailed(const LineFailure& failure);
  t30::CallSettings Settings() const;
  std::string WavPath() const;
  bool StartDirect();
  // Returns how long the pages given and not yet confirmed take on the line.
  double AheadSeconds() const;
  // Sets the pages from first on that the text so far fills (all of them:
  // the fax is whole) into a stretch of their own. Returns what was set,
  // or nothing with result_ set when it could not be.
  std::optional<SentSet> SetStretch(unsigned first, bool whole);
  // Gives the call the pages from the next on that the text fills so far
  // (all of them: the fax is whole). Returns false when they cannot be set.
  bool GiveStretch(bool whole);
  // Ends the call going as it comes, and takes its stretches away.
  void EndDirect();
  // The call going as its fax comes ended before the program's last block:
  // result_ and the record say how.
  void EndedEarly();

  const FaxSendContext& context_;

  StationId remote_;
  std::unique_ptr<StoredFax> copy_;
  std::vector<uint8_t> header_;
  uint64_t bytes_ = 0;  // the document's bytes so far
  uint8_t result_ = board::RESULT_PHASE_D;
  std::unique_ptr<Direct> direct_;
  unsigned total_ = 0;  // a fax going as it comes: its pages, known at the last block
};

}  // namespace qxfax::emulator
