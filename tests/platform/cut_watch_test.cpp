// The guard for a mapped file cut short under a program: a touch past the
// cut reads as an empty bus and tells the owner, and when no watch can be
// set the owner hears so, instead of mapping the file unguarded.
#include "platform/linux/cut_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/memory_image.h"

namespace qxfax::test {
namespace {

using linux::CutWatch;

// A file of its own for each test, removed after it.
class CutWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-cut-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = pattern;
  }
  void TearDown() override { unlink(path_.c_str()); }

  // Returns watches on bytes of a buffer of no file, held until the test
  // ends, until every watch there is is taken.
  std::vector<std::unique_ptr<CutWatch>> TakeEveryWatch() {
    std::vector<std::unique_ptr<CutWatch>> held;
    std::string error;
    for (int i = 0; i < CutWatch::MAX_WATCHES; ++i) {
      held.push_back(CutWatch::Set(bytes_ + i, 1, nullptr, error));
      EXPECT_TRUE(held.back()) << "watch " << i << ": " << error;
    }
    return held;
  }

  std::string path_;
  uint8_t bytes_[CutWatch::MAX_WATCHES] = {};
};

TEST_F(CutWatchTest, ATouchPastTheCutReadsAsAnEmptyBusAndTellsTheOwner) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  int fd = open(path_.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(4 * page)), 0);
  void* mapped = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* base = static_cast<uint8_t*>(mapped);
  std::atomic<bool> noticed = false;
  std::string error;
  {
    auto watch = CutWatch::Set(base, 4 * page, &noticed, error);
    ASSERT_TRUE(watch) << error;
    EXPECT_EQ(watch->Backed(), 4 * page);

    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(page + 10)), 0);
    // Still backed: the page the file ends in.
    EXPECT_EQ(std::atomic_ref<uint8_t>(base[page]).load(), 0);
    EXPECT_FALSE(noticed);
    // Past it: an empty bus from that page on, and the owner told.
    EXPECT_EQ(std::atomic_ref<uint8_t>(base[3 * page + 1]).load(), 0xFF);
    EXPECT_TRUE(noticed);
    EXPECT_EQ(watch->Backed(), 3 * page);
    EXPECT_EQ(std::atomic_ref<uint8_t>(base[2 * page]).load(), 0xFF);
    EXPECT_EQ(watch->Backed(), 2 * page);
  }
  munmap(mapped, 4 * page);
}

TEST_F(CutWatchTest, OneWatchMoreThanThereAreIsRefusedWithWhy) {
  auto held = TakeEveryWatch();
  std::string error;
  uint8_t more = 0;
  EXPECT_FALSE(CutWatch::Set(&more, 1, nullptr, error));
  EXPECT_NE(error.find(std::to_string(CutWatch::MAX_WATCHES) + " mappings are watched already"),
            std::string::npos)
      << error;
  // A watch given back is there for the next owner.
  held.pop_back();
  EXPECT_TRUE(CutWatch::Set(&more, 1, nullptr, error)) << error;
}

// The programs' memory maps an image anyone may cut: without a watch it is
// not opened at all.
TEST_F(CutWatchTest, ProgramsRefuseAnImageTheyCannotWatch) {
  ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(linux::IMAGE_SIZE)), 0);
  std::string error;
  {
    auto held = TakeEveryWatch();
    EXPECT_FALSE(linux::OpenMemory(path_, error));
    EXPECT_NE(error.find("cannot guard memory image " + path_), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  EXPECT_TRUE(linux::OpenMemory(path_, error)) << error;
}

}  // namespace
}  // namespace qxfax::test
