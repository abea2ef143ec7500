// The board sets every fax it sends as pages, as a real board prints the
// document in its font: a TIFF and a PNG a page beside the fax's bytes in
// the outbox, set in the font the program downloaded, or the built-in one.
//
// None of it happens on the board's own thread. The outbox hands each
// stored document over and the board answers the program at once; the
// setter works through what it was handed, in order, on a thread of its own
// at a lower priority, so that a call is never slowed by the pages of the
// one before.
#pragma once

#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "emulator/board.h"
#include "emulator/page_options.h"
#include "emulator/pages/font.h"
#include "emulator/pages/render.h"

namespace qxfax::emulator {

class PageSetter {
 public:
  using Render =
      std::function<std::optional<pages::RenderResult>(const pages::RenderRequest&, std::string&)>;
  // station_id: the board's own, on every page's header line. render sets
  // one fax; the tests put a renderer of their own there.
  PageSetter(PageOptions options, StationId station_id, Report report,
             Render render = pages::RenderDocument);
  // Sets whatever is still waiting, then stops.
  ~PageSetter();

  // Each returns at once; the setter does the work later, in order.
  // A font stored whole: a board font sets the faxes that follow it.
  void FontStored(const std::string& stem);
  // A fax stored whole: its pages are to be set.
  void FaxStored(const std::string& stem, std::vector<uint8_t> header, std::time_t started);
  // The board was reset: the built-in font again.
  void Reset();

  // Waits until everything handed over so far is done.
  void Drain();

 private:
  struct Job {
    enum class Kind { FONT, FAX, RESET } kind;
    std::string stem;
    std::vector<uint8_t> header;
    std::time_t started = 0;
  };
  void Add(Job job);
  void Serve();
  void LoadFont(const std::string& stem);
  void SetPages(const Job& job);
  void Say(const std::string& text) { if (report_) report_(text); }

  PageOptions options_;
  StationId station_id_;
  Report report_;
  Render render_;

  // Only the setter's thread touches the font.
  std::optional<pages::Font> font_;  // nothing: the built-in font
  std::string font_name_ = "the built-in font";

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qxfax::emulator
