#include "emulator/page_setter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emulator/record_file.h"
#include "emulator/unfinished_pages.h"
#include "pages/font_file.h"
#include "platform/linux/background_thread.h"
#include "platform/linux/paths.h"

namespace qxfax::emulator {

namespace {

using linux::BaseName;

constexpr const char* GIVEN_UP = "given up at a stop";

// Opens the record the outbox wrote beside the fax, to add lines to it;
// its other lines stay as they are. Returns its descriptor, or -1.
int OpenRecord(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

PageSetter::PageSetter(PageOptions options, StationId station_id, Report report, Render render)
    : options_(options), station_id_(station_id), report_(std::move(report)),
      render_(std::move(render)) {
  thread_ = std::thread([this] { Serve(); });
}

PageSetter::~PageSetter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PageSetter::Add(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void PageSetter::FontStored(const std::string& stem) { Add({Job::Kind::FONT, stem, {}, 0}); }

void PageSetter::FaxStored(const std::string& stem, std::vector<uint8_t> header,
                           std::time_t started) {
  Add({Job::Kind::FAX, stem, std::move(header), started});
}

void PageSetter::Reset() { Add({Job::Kind::RESET, {}, {}, 0}); }

void PageSetter::Tell(Sent& sent, std::optional<pages::RenderResult> result, std::string error) {
  std::lock_guard lock(sent.mutex);
  sent.result = std::move(result);
  sent.error = std::move(error);
  sent.done = true;
  sent.done_changed.notify_all();
}

std::optional<SentSet> PageSetter::SetSentPages(const std::string& stem,
                                                std::vector<uint8_t> header, std::time_t started,
                                                const SentStretch& stretch, std::string& error) {
  auto sent = std::make_shared<Sent>();
  Add({Job::Kind::SENT, stem, std::move(header), started, sent, stretch});
  std::unique_lock lock(sent->mutex);
  sent->done_changed.wait(lock, [&sent] { return sent->done; });
  if (!sent->result) {
    error = sent->error;
    return std::nullopt;
  }
  SentSet set;
  if (!sent->result->files.empty()) set.tiff = sent->result->files.front();
  set.pages = sent->result->pages;
  set.laid_out = sent->result->laid_out;
  return set;
}

void PageSetter::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

bool PageSetter::DrainFor(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, wait, [this] { return jobs_.empty() && !busy_; });
}

std::optional<PageSetter::Outstanding> PageSetter::Left() {
  std::lock_guard lock(mutex_);
  Outstanding left;
  for (const auto& job : jobs_) left.waiting += job.kind == Job::Kind::FAX;
  if (progress_) {
    left.fax = current_;
    left.pages = progress_->pages.load();
    left.done = progress_->done.load();
  }
  if (left.fax.empty() && left.waiting == 0) return std::nullopt;
  return left;
}

void PageSetter::GiveUp() {
  std::vector<std::string> dropped;
  {
    std::lock_guard lock(mutex_);
    // The fax being set tells its own line once its setting has ended.
    if (progress_) progress_->give_up = true;
    // A font or a reset in the queue only chose the font of the faxes
    // after it, which go too.
    for (const auto& job : jobs_) {
      if (job.kind == Job::Kind::FAX) dropped.push_back(job.stem);
      if (job.kind == Job::Kind::SENT) Tell(*job.sent, std::nullopt, GIVEN_UP);
    }
    jobs_.clear();
  }
  changed_.notify_all();
  std::string names;
  for (const auto& stem : dropped) {
    int fd = OpenRecord(stem + ".txt");
    AddToRecord(fd, BaseName(stem), std::string("pages: none (") + GIVEN_UP + ")\n");
    if (fd >= 0) close(fd);
    names += (names.empty() ? "" : ", ") + BaseName(stem);
  }
  if (!names.empty()) {
    Say("gave up the pages of " + names + " at the stop, before they were begun");
  }
}

void PageSetter::Serve() {
  // This thread, and the workers it starts, give way to the board's poll
  // loop.
  linux::LowerThisThread();
  // Ctrl-C and SIGTERM are for the board's thread, which stops the board;
  // the workers started from here inherit the mask.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Whatever was handed over before the stop is still done: a fax the
    // program was told went out gets its pages.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    lock.unlock();
    switch (job.kind) {
      case Job::Kind::FONT:
        LoadFont(job.stem);
        break;
      case Job::Kind::FAX:
        SetPages(job);
        break;
      case Job::Kind::SENT:
        SetSent(job);
        break;
      case Job::Kind::RESET:
        if (font_) Say("reset: the faxes that follow are set in the built-in font");
        font_.reset();
        font_name_ = "the built-in font";
        break;
    }
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void PageSetter::LoadFont(const std::string& stem) {
  std::string name = BaseName(stem) + ".bin";
  pages::FontFileFault fault;
  std::string why;
  auto font = pages::ReadFontFile(stem + ".bin", false, fault, why);
  if (!font) {
    font_.reset();
    font_name_ = "the built-in font";
    Say(name + " is kept, but it is no board font (" + why +
        "): the faxes that follow are set in the built-in font");
    return;
  }
  font_ = std::move(font);
  font_name_ = "the downloaded font " + name;
  Say(name + " is a board font of " + std::to_string(font_->count) + " glyphs of " +
      std::to_string(font_->width) + " x " + std::to_string(font_->height) +
      " dots: the faxes that follow are set in it");
}

void PageSetter::AddToRecord(int fd, const std::string& name, const std::string& lines) {
  std::string error = "it cannot be opened";
  if (fd >= 0 && AppendToRecord(fd, lines, {}, error)) return;
  Say("cannot add to the record " + name + ".txt (" + error + "): it lacks \"" +
      lines.substr(0, lines.find('\n')) + "\"");
}

pages::RenderRequest PageSetter::Request(const Job& job) const {
  pages::RenderRequest request;
  request.document = job.stem + ".bin";
  request.font = font_ ? &*font_ : nullptr;
  request.header.text = job.header;
  request.header.station_id.assign(station_id_.begin(), station_id_.end());
  request.header.time = job.started;
  request.resolution = options_.resolution;
  request.paper = options_.paper;
  if (options_.tiff) request.tiff = job.stem + ".tif";
  if (options_.png) request.png_stem = job.stem;
  request.mode = pages::OutputMode::PRIVATE_NEW;
  // The outbox's own file: a link there is none the board made.
  request.links = pages::DocumentLinks::REFUSED;
  request.background = true;
  request.max_pages = options_.max_pages;
  return request;
}

void PageSetter::SetSent(const Job& job) {
  const SentStretch& stretch = job.stretch;
  pages::RenderRequest request = Request(job);
  bool own = stretch.tiff.empty() && !stretch.count_only;
  request.tiff = stretch.count_only ? "" : own ? job.stem + ".tif" : stretch.tiff;
  request.png_stem.clear();
  request.first_page = stretch.first;
  request.prefix = stretch.prefix;
  request.page_total = stretch.page_total;
  std::string error;
  auto result = render_(request, error);
  if (result && own) sent_tiffs_[job.stem] = SentTiff{result->pages, stretch.page_total};
  if (result && result->looks && own) sent_looks_[job.stem] = *result->looks;
  Tell(*job.sent, std::move(result), std::move(error));
}

void PageSetter::SetPages(const Job& job) {
  auto progress = std::make_shared<pages::RenderProgress>();
  pages::RenderRequest request = Request(job);
  request.progress = progress.get();
  // The TIFF that went out on the call is the fax's TIFF: it is not set again.
  std::optional<unsigned> sent_pages;
  if (auto it = sent_tiffs_.find(job.stem); it != sent_tiffs_.end()) {
    sent_pages = it->second.pages;
    // The previews show the pages as they went out.
    request.page_total = it->second.page_total;
    sent_tiffs_.erase(it);
    request.tiff.clear();
  }
  // --pages none on a fax line: the setter is there for the faxes that go
  // out on calls, and a fax that did not has nothing to set.
  if (!sent_pages && request.tiff.empty() && request.png_stem.empty()) return;

  std::string name = BaseName(job.stem);
  // The lock says "a live board sets these" for as long as the record is
  // open; it goes with the descriptor, whichever way faxboard ends.
  int record = OpenRecord(job.stem + ".txt");
  if (record >= 0) flock(record, LOCK_EX);
  AddToRecord(record, name, std::string(PAGES_BEING_SET) + "\n");
  {
    std::lock_guard lock(mutex_);
    current_ = name;
    progress_ = progress;
  }
  std::string error;
  std::optional<pages::RenderResult> result;
  if (sent_pages && request.png_stem.empty()) {
    result = pages::RenderResult{*sent_pages, *sent_pages, {}, {}, 0};
  } else {
    result = render_(request, error);
  }
  if (sent_pages && result) result->files.insert(result->files.begin(), job.stem + ".tif");
  // What the document looked like, from whichever setting of it read it.
  std::optional<pages::DocumentKind> looks;
  if (auto it = sent_looks_.find(job.stem); it != sent_looks_.end()) {
    looks = it->second;
    sent_looks_.erase(it);
  }
  if (result && result->looks) looks = result->looks;
  {
    std::lock_guard lock(mutex_);
    current_.clear();
    progress_.reset();
  }
  if (!result && progress->failure == pages::RenderFailure::GIVEN_UP) {
    Say("gave up the pages of " + name + " at the stop, after " +
        std::to_string(progress->done.load()) + " of " + std::to_string(progress->pages.load()) +
        "; none are kept");
    AddToRecord(record, name, std::string("pages: none (") + GIVEN_UP + ")\n");
  } else if (!result) {
    Say("cannot set the pages of " + name + ": " + error + "; " + name + ".bin stays as it came");
    AddToRecord(record, name, "pages: none (" + error + ")\n");
  } else {
    std::string files;
    for (const auto& file : result->files) files += (files.empty() ? "" : " ") + BaseName(file);
    std::string count = std::to_string(result->pages) + (result->pages == 1 ? " page" : " pages");
    std::string how = std::string(pages::Name(options_.paper)) + ", " +
                      pages::Name(options_.resolution) + ", " + font_name_;
    AddToRecord(record, name, "pages: " + count + " (" + how + ")\npage files: " + files + "\n");
    std::string shown = result->files.size() <= 3 ? files
                                                  : BaseName(result->files.front()) + " ... " +
                                                        BaseName(result->files.back());
    Say("set " + name + " as " + count + " (" + how + "): " + shown);
    // A PDF or an image sent as it is comes out as pages of odd glyphs:
    // the board sets what the program sent, and says what it looked like.
    if (looks) {
      std::string said = std::string(looks->looks) + "; set as text, as sent";
      AddToRecord(record, name, "looks like: " + said + "\n");
      Say(name + " looks like " + said);
    }
  }
  if (record >= 0) close(record);
}

}  // namespace qxfax::emulator
