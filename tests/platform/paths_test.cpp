// The pieces of a path faxboard and the tools show and build on, at the
// edges: no folder, the root, a path that ends in '/'.
#include "platform/linux/paths.h"

#include <gtest/gtest.h>

namespace qxfax {
namespace {

TEST(Paths, NameFolderAndNeighbour) {
  struct Case {
    const char* path;
    const char* base;
    const char* folder;
    const char* beside;  // of "inbox"
  };
  const Case kCases[] = {
      {"/home/u/outbox", "outbox", "/home/u", "/home/u/inbox"},
      {"outbox", "outbox", ".", "./inbox"},
      {"/outbox", "outbox", "/", "//inbox"},
      {"a/b/", "", "a/b", "a/b/inbox"},
      {"/", "", "/", "//inbox"},
      {"", "", ".", "./inbox"},
      {"a/fax-0001.bin", "fax-0001.bin", "a", "a/inbox"},
      {"a/..", "..", "a", "a/inbox"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(linux::BaseName(c.path), c.base) << c.path;
    EXPECT_EQ(linux::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(linux::Beside(c.path, "inbox"), c.beside) << c.path;
  }
}

}  // namespace
}  // namespace qxfax
