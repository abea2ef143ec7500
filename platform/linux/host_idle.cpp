#include "platform/linux/host_idle.h"

#include <time.h>

#include <cerrno>

namespace qxfax::host {

namespace {

constexpr long IDLE_COUNT_NS = 2'000'000;
constexpr double TICKS_PER_SECOND = 1193182.0 / 65536.0;

double Monotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

void HostIdle::Count() {
  timespec wait{0, IDLE_COUNT_NS};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

HostTicks::HostTicks() : start_monotonic_(Monotonic()) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  start_seconds_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(now.tv_nsec) * 1e-9;
}

uint32_t HostTicks::Read() {
  double seconds = start_seconds_ + (Monotonic() - start_monotonic_);
  auto ticks = static_cast<unsigned long long>(seconds * TICKS_PER_SECOND);
  return static_cast<uint32_t>(ticks % platform::TICKS_PER_DAY);
}

}  // namespace qxfax::host
