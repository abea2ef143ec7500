#include "platform/linux/cut_watch.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace qxfax::linux {

namespace {

// Everything the handler reads is a lock-free atomic, so that it may run at
// any moment, on any thread that touches a watched mapping.
struct Slot {
  std::atomic<uint8_t*> base{nullptr};
  std::atomic<std::size_t> length{0};
  std::atomic<std::size_t> backed{0};
  std::atomic<std::atomic<bool>*> noticed{nullptr};
};

Slot slots[CutWatch::MAX_WATCHES];

// The base of a slot taken but not yet filled in.
uint8_t* Claimed() {
  static uint8_t marker;
  return &marker;
}
std::atomic<std::size_t> page_size{4096};
struct sigaction previous_action;
std::once_flag installed;

// Lowers slot's backed length to at most from.
void LowerBacked(Slot& slot, std::size_t from) {
  std::size_t old = slot.backed.load();
  while (from < old && !slot.backed.compare_exchange_weak(old, from)) {
  }
}

void OnBusError(int signal_number, siginfo_t* info, void* context) {
  auto* address = static_cast<uint8_t*>(info->si_addr);
  for (Slot& slot : slots) {
    uint8_t* base = slot.base.load();
    std::size_t length = slot.length.load();
    if (base == nullptr || base == Claimed() || address < base || address >= base + length) continue;
    // The file ends before this page, so it ends before every page behind
    // it too: replace them all at once, and the touch, done again on
    // return, finds memory that reads as an empty bus. POSIX does not list
    // mmap among the calls safe in a signal handler; this relies on Linux,
    // where mmap is a plain system call that takes no lock of the C
    // library's, so whatever the interrupted thread held, it cannot wait
    // on itself here. memset is on POSIX's list.
    std::size_t from = static_cast<std::size_t>(address - base) & ~(page_size.load() - 1);
    void* fresh = mmap(base + from, length - from, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (fresh == MAP_FAILED) break;
    std::memset(base + from, 0xFF, length - from);
    LowerBacked(slot, from);
    if (std::atomic<bool>* noticed = slot.noticed.load()) noticed->store(true);
    return;
  }
  // Not one of ours: whatever would have happened without us.
  if (previous_action.sa_flags & SA_SIGINFO) {
    previous_action.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal_number);
    return;
  }
  // Ended as it would have been: the signal comes again once the handler
  // is left, a raised one as much as a fault.
  signal(SIGBUS, SIG_DFL);
  raise(SIGBUS);
}

void Install() {
  page_size.store(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &action, &previous_action);
}

}  // namespace

std::unique_ptr<CutWatch> CutWatch::Set(uint8_t* base, std::size_t length,
                                         std::atomic<bool>* noticed, std::string& error) {
  std::call_once(installed, Install);
  for (int i = 0; i < MAX_WATCHES; ++i) {
    uint8_t* expected = nullptr;
    // Claim the slot first; the length and backed part go in before the
    // base makes it live for the handler.
    if (!slots[i].base.compare_exchange_strong(expected, Claimed())) continue;
    slots[i].length.store(length);
    slots[i].backed.store(length);
    slots[i].noticed.store(noticed);
    slots[i].base.store(base);
    return std::unique_ptr<CutWatch>(new CutWatch(i));
  }
  error = "no watch for a cut file is free: " + std::to_string(MAX_WATCHES) +
          " mappings are watched already";
  return nullptr;
}

CutWatch::~CutWatch() { slots[slot_].base.store(nullptr); }

std::size_t CutWatch::Backed() const { return slots[slot_].backed.load(); }

}  // namespace qxfax::linux
