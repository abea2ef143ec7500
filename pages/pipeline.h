// Pages set side by side and handed on in order. Drawing and coding a page
// are most of the time a page takes, and pages do not depend on each other
// once the text is laid out: workers each draw and code a page of their own,
// and the thread that feeds them writes the coded pages in page order.
//
// At most twice as many pages as workers are in flight, so memory stays the
// same however long the document is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pages/output_files.h"
#include "pages/page_image.h"

namespace qxfax::pages {

// One page as the layout left it: a code per cell, or EMPTY_CELL.
struct PageText {
  static constexpr uint16_t EMPTY_CELL = 0xFFFF;
  unsigned number = 0;  // counted from 1
  std::vector<uint16_t> cells;  // lines x columns
};

// What a worker made of a page.
struct PageResult {
  unsigned number = 0;
  unsigned rows = 0;
  std::vector<uint8_t> coded;  // the page as EncodePage coded it; empty when no TIFF is wanted
  OutputFile png;              // the PNG written, whole, not yet in its place; if any
  std::string error;           // not empty: the page failed
};

class PagePipeline {
 public:
  // work draws and codes a page into a result, with a page image of
  // image_rows that belongs to the worker. With workers 0 every page is
  // made on the calling thread. background: workers yield the processor to
  // everything else (nice 10).
  using Work = std::function<void(const PageText&, PageImage&, PageResult&)>;
  using Deliver = std::function<void(PageResult&)>;
  // first: the number of the first page Submit is given; the rest follow it.
  PagePipeline(unsigned workers, unsigned image_rows, bool background, Work work, Deliver deliver,
               unsigned first = 1);
  ~PagePipeline();

  // Hands a page to the workers, first handing on, in order, whatever is
  // finished; waits while too many pages are in flight.
  void Submit(PageText page);
  // Waits for every page and hands on the rest, in order.
  void Finish();

 private:
  void Serve();
  // Hands on the finished pages that are next in order; the lock is held.
  void DeliverReady(std::unique_lock<std::mutex>& lock);

  unsigned image_rows_;
  bool background_;
  Work work_;
  Deliver deliver_;
  std::vector<std::thread> threads_;
  std::optional<PageImage> own_image_;  // for pages made on the calling thread

  std::mutex mutex_;
  std::condition_variable wanted_;    // a page waits for a worker, or the end
  std::condition_variable finished_;  // a page is done
  std::deque<PageText> waiting_;
  std::map<unsigned, PageResult> done_;
  unsigned next_ = 1;       // the page to hand on next
  unsigned in_flight_ = 0;  // submitted and not handed on
  unsigned limit_ = 1;
  bool closing_ = false;
};

// Returns how many workers to use: as many as the process may run on
// processors, up to 8, and never more than there are pages.
unsigned DefaultWorkers(unsigned pages);

}  // namespace qxfax::pages
