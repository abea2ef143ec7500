// The guard that closes a DOS handle on every way out of a scope.
#include "platform/files.h"

#include <gtest/gtest.h>

#include "tests/support/memory_files.h"

namespace qxfax {
namespace {

using test::MemoryFiles;

TEST(ScopedFileTest, ClosesOnScopeExitAndOnlyOnce) {
  MemoryFiles files;
  files.Put("a.doc", test::Pattern(10));
  {
    platform::ScopedFile file(files, files.Open("a.doc"));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(files.OpenCount(), 1u);
  }
  EXPECT_EQ(files.OpenCount(), 0u);

  // Closed by hand first: the scope's end closes nothing more, and a second
  // close of a handle gone would be an error from the system.
  {
    platform::ScopedFile file(files, files.Open("a.doc"));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Handle(), -1);
    EXPECT_EQ(file.Close(), 0);
  }
  EXPECT_EQ(files.OpenCount(), 0u);
}

TEST(ScopedFileTest, ReportsAFailedCloseAndLetsTheHandleGo) {
  MemoryFiles files;
  files.refuse_close.insert("out.1");
  platform::ScopedFile file(files, files.Create("out.1"));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Write(test::Pattern(4)), 4);
  EXPECT_EQ(file.Close(), -1);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(files.OpenCount(), 0u);
}

TEST(ScopedFileTest, WithoutAHandleReadsAndWritesFailAndNothingIsClosed) {
  MemoryFiles files;
  platform::ScopedFile file(files, files.Open("missing.doc"));
  EXPECT_FALSE(file.IsOpen());
  std::vector<uint8_t> buffer(8);
  EXPECT_EQ(file.Read(buffer), -1);
  EXPECT_EQ(file.Write(buffer), -1);
  EXPECT_TRUE(files.read_sizes.empty());
  EXPECT_TRUE(files.write_sizes.empty());
  EXPECT_EQ(file.Close(), 0);
}

TEST(ScopedFileTest, ResetLetsTheOldHandleGoAndHoldsTheNewOne) {
  MemoryFiles files;
  platform::ScopedFile file(files, files.Create("recv.1"));
  ASSERT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Reset(files.Create("recv.2")));
  EXPECT_EQ(files.OpenCount(), 1u);
  EXPECT_EQ(file.Write(test::Pattern(3)), 3);
  EXPECT_EQ(files.Get("recv.1").size(), 0u);
  EXPECT_EQ(files.Get("recv.2").size(), 3u);

  files.refuse_create.insert("recv.3");
  EXPECT_FALSE(file.Reset(files.Create("recv.3")));
  EXPECT_EQ(files.OpenCount(), 0u);
}

}  // namespace
}  // namespace qxfax
