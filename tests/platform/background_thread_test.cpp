// A background thread gives way at nice 10, alone: the thread that
// started it keeps its own.
#include "platform/linux/background_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace qxfax {
namespace {

int ThisThreadsNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(BackgroundThread, LowersTheCallingThreadAlone) {
  const int before = ThisThreadsNice();
  int inside = 0;
  bool lowered = false;
  std::thread([&] {
    lowered = linux::LowerThisThread();
    inside = ThisThreadsNice();
  }).join();
  // A test run already nicer than 10 cannot come back up without privilege.
  EXPECT_EQ(inside, std::max(before, linux::BACKGROUND_NICE));
  EXPECT_EQ(lowered, before <= linux::BACKGROUND_NICE);
  EXPECT_EQ(ThisThreadsNice(), before);
}

}  // namespace
}  // namespace qxfax
