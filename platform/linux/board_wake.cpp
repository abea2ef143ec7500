#include "platform/linux/board_wake.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/linux/live_windows.h"

namespace qxfax::linux {

namespace {

constexpr std::size_t WINDOW_COUNT = LiveWindows::WINDOW_COUNT;
static_assert(WINDOW_COUNT * sizeof(uint32_t) <= WAKE_PAGE_BYTES);

long Futex(uint32_t* word, int op, uint32_t value, const timespec* timeout, uint32_t* word2,
           uint32_t value3) {
  return syscall(SYS_futex, word, op, value, timeout, word2, value3);
}

std::atomic<IdleWaker*> idle_waker = nullptr;

}  // namespace

std::optional<std::size_t> WakeWindow(uint16_t segment) {
  uint32_t start = static_cast<uint32_t>(segment) * 16;
  if (start < WINDOWS_START || start >= WINDOWS_END || (start - WINDOWS_START) % WINDOW_BYTES != 0) {
    return std::nullopt;
  }
  return (start - WINDOWS_START) / WINDOW_BYTES;
}

std::unique_ptr<WakeSender> WakeSender::Map(int fd, std::string& error) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = std::string("cannot look at the memory image: ") + std::strerror(errno);
    return nullptr;
  }
  // Mapping past the file's end would map nothing the board can see.
  if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(WAKE_PAGE + WAKE_PAGE_BYTES)) {
    error = "the memory image holds no wake-up page";
    return nullptr;
  }
  void* page = mmap(nullptr, WAKE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, WAKE_PAGE);
  if (page == MAP_FAILED) {
    error = std::string("cannot map the wake-up page: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<WakeSender>(new WakeSender(static_cast<uint32_t*>(page)));
}

WakeSender::~WakeSender() { munmap(words_, WAKE_PAGE_BYTES); }

bool WakeSender::Wake(std::size_t window) {
  if (window >= WINDOW_COUNT) return false;
  uint32_t* word = words_ + window;
  // FUTEX_WAKE_OP adds 1 to the second word and wakes the first's waiters:
  // both are the window's word. The comparison only decides whether the
  // second word's waiters are woken too, and they are none (0 of them).
  uint32_t bump = FUTEX_OP(FUTEX_OP_ADD, 1, FUTEX_OP_CMP_EQ, 0);
  return Futex(word, FUTEX_WAKE_OP, INT_MAX, nullptr, word, bump) >= 0;
}

WakeWait::WakeWait(uint32_t* word) : word_(word) {
  if (word_ != nullptr) seen_ = Load();
}

uint32_t WakeWait::Load() const {
  return std::atomic_ref<uint32_t>(*word_).load(std::memory_order_acquire);
}

WakeEnd WakeWait::Wait(std::chrono::nanoseconds timeout) {
  using namespace std::chrono;
  auto s = duration_cast<seconds>(timeout);
  timespec length{static_cast<time_t>(s.count()), static_cast<long>((timeout - s).count())};
  if (word_ == nullptr) {
    nanosleep(&length, nullptr);
    return WakeEnd::TIMED_OUT;
  }
  long status = Futex(word_, FUTEX_WAIT, seen_, &length, nullptr, 0);
  int error = status == 0 ? 0 : errno;
  uint32_t now = Load();
  bool changed = now != seen_;
  seen_ = now;
  // A word the kernel cannot reach (a file cut short before the board
  // touched the page) ends the wait at once; sleeping instead keeps the
  // board's rhythm instead of spinning.
  if (error == EFAULT) {
    nanosleep(&length, nullptr);
    return WakeEnd::TIMED_OUT;
  }
  return changed && error != ETIMEDOUT ? WakeEnd::WOKEN : WakeEnd::TIMED_OUT;
}

void SetIdleWaker(IdleWaker* waker) { idle_waker.store(waker); }

void ClearIdleWaker(IdleWaker* waker) {
  IdleWaker* expected = waker;
  idle_waker.compare_exchange_strong(expected, nullptr);
}

void WakeAtIdle() {
  if (IdleWaker* waker = idle_waker.load()) waker->AtIdle();
}

}  // namespace qxfax::linux
