/*
 * Runs the work for each page on worker threads, or on the calling thread when there are none, and
 * delivers results on the submitting thread in page order. Submit queues a page in waiting_, a
 * worker in Serve leaves its result in done_, and DeliverReady passes results on from next_
 * upward. mutex_ guards this shared state but is released around both callbacks. Page numbers must
 * follow first without gaps, and Finish must come after the last Submit.
 */
#include "pages/pipeline.h"

#include <sched.h>

#include <algorithm>

#include "platform/linux/background_thread.h"

namespace qxfax::pages {

namespace {

constexpr unsigned MOST_WORKERS = 8;

}  // namespace

unsigned DefaultWorkers(unsigned pages) {
  // The processors this process may run on, as taskset or a container
  // leaves them: workers beyond them would only take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  unsigned processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                            ? static_cast<unsigned>(CPU_COUNT(&allowed))
                            : std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when it cannot tell.
  processors = std::max(1u, processors);
  return std::max(1u, std::min({processors, MOST_WORKERS, pages}));
}

PagePipeline::PagePipeline(unsigned workers, unsigned image_rows, bool background, Work work,
                           Deliver deliver, unsigned first)
    : image_rows_(image_rows), background_(background), work_(std::move(work)),
      deliver_(std::move(deliver)), next_(first) {
  if (workers == 0) {
    own_image_.emplace(image_rows_);
    return;
  }
  limit_ = 2 * workers;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Serve(); });
}

PagePipeline::~PagePipeline() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wanted_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void PagePipeline::Serve() {
  // Nice applies to each thread on its own on Linux: only the workers yield.
  if (background_) linux::LowerThisThread();
  // One image serves all of this worker's pages; work_ gets it as the page before left it.
  PageImage image(image_rows_);
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    // Closing alone does not end a worker: pages still queued are worked first.
    if (waiting_.empty()) return;
    PageText page = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    PageResult result;
    result.number = page.number;
    work_(page, image, result);
    lock.lock();
    done_.emplace(result.number, std::move(result));
    finished_.notify_all();
  }
}

void PagePipeline::DeliverReady(std::unique_lock<std::mutex>& lock) {
  // Looked up afresh each time, as workers may add results while the lock is released. Page 3,
  // done before page 2, stays in done_ until 2 is delivered.
  for (auto it = done_.find(next_); it != done_.end(); it = done_.find(next_)) {
    PageResult result = std::move(it->second);
    done_.erase(it);
    ++next_;
    --in_flight_;
    // Writing the file needs no lock: only this thread hands pages on.
    lock.unlock();
    deliver_(result);
    lock.lock();
  }
}

void PagePipeline::Submit(PageText page) {
  if (threads_.empty()) {
    PageResult result;
    result.number = page.number;
    work_(page, *own_image_, result);
    deliver_(result);
    return;
  }
  std::unique_lock lock(mutex_);
  DeliverReady(lock);
  while (in_flight_ >= limit_) {
    // Only delivering next_ lowers in_flight_, so another page being done makes no room.
    finished_.wait(lock, [this] { return done_.count(next_) > 0; });
    DeliverReady(lock);
  }
  ++in_flight_;
  waiting_.push_back(std::move(page));
  wanted_.notify_one();
}

void PagePipeline::Finish() {
  if (threads_.empty()) return;
  std::unique_lock lock(mutex_);
  while (in_flight_ > 0) {
    finished_.wait(lock, [this] { return done_.count(next_) > 0; });
    DeliverReady(lock);
  }
}

}  // namespace qxfax::pages
