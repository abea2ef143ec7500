// The board sets every fax it sends as pages, as a real board prints the
// document in its font: a TIFF and a PNG a page beside the fax's bytes in
// the outbox, set in the font the program downloaded, or the built-in one.
//
// None of it happens on the board's own thread. The outbox hands each
// stored document over and the board answers the program at once; the
// setter works through what it was handed, in order, on a thread of its own
// at a lower priority, so that a call is never slowed by the pages of the
// one before.
//
// The record beside each fax tells how its pages stand: "pages: being set"
// is added before the work starts, and the final "pages: ..." line after it
// ends, below it; the last "pages:" line is the one that holds. While its
// pages are set the setter holds a lock (flock) on the record, so that a
// faxboard starting on the same outbox can tell pages still being set by a
// live board from those a board left when it died.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/board.h"
#include "emulator/page_options.h"
#include "pages/font.h"
#include "pages/render.h"

namespace qxfax::emulator {

class PageSetter {
 public:
  using Render =
      std::function<std::optional<pages::RenderResult>(const pages::RenderRequest&, std::string&)>;
  // station_id: the board's own, on every page's header line. render sets
  // one fax; the tests put a renderer of their own there.
  PageSetter(PageOptions options, StationId station_id, Report report,
             Render render = pages::RenderDocument);
  // Sets whatever is still waiting, unless given up, then stops.
  ~PageSetter();

  // Each returns at once; the setter does the work later, in order.
  // A font stored whole: a board font sets the faxes that follow it.
  void FontStored(const std::string& stem);
  // A fax stored whole: its pages are to be set.
  void FaxStored(const std::string& stem, std::vector<uint8_t> header, std::time_t started);
  // The board was reset: the built-in font again.
  void Reset();
  // A fax about to go out on a fax call: the pages stretch names are set
  // now as one TIFF, in order behind what was handed over before, so in
  // the font the fax would have been set in; the caller waits. Once its
  // own "<stem>.tif" is set, its FaxStored that follows sets its PNGs only,
  // with the same headers. Returns what was set, or nothing with error
  // (the call cannot go out).
  std::optional<SentSet> SetSentPages(const std::string& stem, std::vector<uint8_t> header,
                                      std::time_t started, const SentStretch& stretch,
                                      std::string& error);

  // Waits until everything handed over so far is done.
  void Drain();
  // Waits as Drain does, at most wait. Returns whether all of it is done.
  bool DrainFor(std::chrono::milliseconds wait);

  // What is left to do, for the line a stop prints.
  struct Outstanding {
    std::string fax;       // the fax being set ("fax-0001"); empty: none yet
    unsigned pages = 0;    // its pages, once counted (0 before)
    unsigned done = 0;     // how many of them are written
    std::size_t waiting = 0;  // faxes handed over and not begun
  };
  // Returns what is still to be set, or nothing when nothing is.
  std::optional<Outstanding> Left();
  // Gives up the pages being set and every fax not begun: their records
  // say "pages: none (given up at a stop)", and one report line tells
  // which. What comes after is still set.
  void GiveUp();

 private:
  // What SetSentPages waits for.
  struct Sent {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::optional<pages::RenderResult> result;
    std::string error;
  };
  struct Job {
    enum class Kind { FONT, FAX, RESET, SENT } kind;
    std::string stem;
    std::vector<uint8_t> header;
    std::time_t started = 0;
    std::shared_ptr<Sent> sent = nullptr;
    SentStretch stretch{};
  };
  // A fax whose TIFF went out on a call: only its PNGs are left to set.
  struct SentTiff {
    unsigned pages = 0;
    bool page_total = true;
  };
  pages::RenderRequest Request(const Job& job) const;
  void SetSent(const Job& job);
  static void Tell(Sent& sent, std::optional<pages::RenderResult> result, std::string error);
  void Add(Job job);
  void Serve();
  void LoadFont(const std::string& stem);
  void SetPages(const Job& job);
  // Adds lines to the record open as fd; a failure is a report line.
  void AddToRecord(int fd, const std::string& name, const std::string& lines);
  void Say(const std::string& text) { if (report_) report_(text); }

  PageOptions options_;
  StationId station_id_;
  Report report_;
  Render render_;

  // Only the setter's thread touches the font.
  std::optional<pages::Font> font_;  // nothing: the built-in font
  std::string font_name_ = "the built-in font";
  // The faxes whose TIFF went out on a call, and their pages: only their
  // PNGs are left to set.
  std::map<std::string, SentTiff> sent_tiffs_;
  // What those of them that did not look like text looked like.
  std::map<std::string, pages::DocumentKind> sent_looks_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  // The fax being set and how far it is; both under mutex_.
  std::string current_;
  std::shared_ptr<pages::RenderProgress> progress_;
  std::thread thread_;
};

}  // namespace qxfax::emulator
