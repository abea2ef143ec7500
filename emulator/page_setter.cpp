#include "emulator/page_setter.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qxfax::emulator {

namespace {

constexpr int BACKGROUND_NICE = 10;

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Reads at most most bytes of path, and one more to show that it is longer.
bool ReadSome(const std::string& path, std::size_t most, std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bytes.resize(most + 1);
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(have);
  return true;
}

// Adds lines to the record the outbox wrote beside the fax; its other
// lines stay as they are.
void AddToRecord(const std::string& path, const std::string& lines) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  const char* at = lines.data();
  std::size_t left = lines.size();
  while (left > 0) {
    ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    left -= static_cast<std::size_t>(n);
  }
  close(fd);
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

void PageSetter::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void PageSetter::Serve() {
  // Linux gives each thread a nice value of its own: this one, and the
  // workers it starts, give way to the board's poll loop.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), BACKGROUND_NICE);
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
  std::vector<uint8_t> bytes;
  std::size_t most = pages::FontFileLength(pages::FONT_MAX_WIDTH, pages::FONT_MAX_HEIGHT,
                                           pages::FONT_MAX_GLYPHS);
  std::string why = "it cannot be read";
  std::optional<pages::Font> font;
  if (ReadSome(stem + ".bin", most, bytes)) font = pages::ParseFont(bytes, why);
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

void PageSetter::SetPages(const Job& job) {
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
  request.background = true;

  std::string name = BaseName(job.stem);
  std::string error;
  std::optional<pages::RenderResult> result = render_(request, error);
  if (!result) {
    Say("cannot set the pages of " + name + ": " + error + "; " + name + ".bin stays as it came");
    AddToRecord(job.stem + ".txt", "pages: none (" + error + ")\n");
    return;
  }
  std::string files;
  for (const auto& file : result->files) files += (files.empty() ? "" : " ") + BaseName(file);
  std::string count = std::to_string(result->pages) + (result->pages == 1 ? " page" : " pages");
  std::string how = std::string(pages::Name(options_.paper)) + ", " +
                    pages::Name(options_.resolution) + ", " + font_name_;
  AddToRecord(job.stem + ".txt", "pages: " + count + " (" + how + ")\npage files: " + files + "\n");
  std::string shown = result->files.size() <= 3
                          ? files
                          : BaseName(result->files.front()) + " ... " + BaseName(result->files.back());
  Say("set " + name + " as " + count + " (" + how + "): " + shown);
}

}  // namespace qxfax::emulator
