// A faxboard starting on an outbox where a board died while it set pages:
// what is provably that board's is marked and cleared, one line says so,
// and what a live board is setting stays as it is.
#include "emulator/unfinished_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qxfax::test {
namespace {

using emulator::MarkUnfinishedPages;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr const char* RECORD = "kind: fax\nresult: 0x00 Transmit Ok\nended: -\n";

class UnfinishedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-unfinished-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(In(name), std::ios::binary) << text;
  }

  std::string dir_;
};

TEST_F(UnfinishedPagesTest, WhatADeadBoardLeftIsMarkedAndItsTemporariesGo) {
  // Killed while it set fax-0001's pages: some whole, one half written.
  Write("fax-0001.bin", "a\fb\fc");
  Write("fax-0001.txt", std::string(RECORD) + "pages: being set\n");
  Write("fax-0001-1.png", "whole");
  Write(".fax-0001.tif.Qx3ab9.part", "half");
  Write(".fax-0001-2.png.zzzzzz.part", "half");
  // Set to the end; a temporary beside it can only be a dead board's.
  Write("fax-0002.txt", std::string(RECORD) + "pages: being set\npages: 1 page (A4)\n");
  Write(".fax-0002.tif.abcdef.part", "stale");
  // No record: nothing proves whose it is.
  Write(".fax-0003.tif.abcdef.part", "whose?");
  // Not a temporary of the page setter.
  Write(".fax-0001.tif.abcdef", "mine");

  std::string line = MarkUnfinishedPages(dir_);
  EXPECT_EQ(line,
            "a faxboard stopped while it set pages in this outbox: fax-0001 marked \"pages: "
            "none (faxboard stopped while they were set)\"; 3 temporary page files removed; "
            "left alone, with no record of their fax: .fax-0003.tif.abcdef.part");
  EXPECT_EQ(ReadText(In("fax-0001.txt")), std::string(RECORD) +
                                              "pages: being set\n"
                                              "pages: none (faxboard stopped while they were set)\n");
  EXPECT_EQ(ReadText(In("fax-0002.txt")),
            std::string(RECORD) + "pages: being set\npages: 1 page (A4)\n");
  for (const char* gone : {".fax-0001.tif.Qx3ab9.part", ".fax-0001-2.png.zzzzzz.part",
                           ".fax-0002.tif.abcdef.part"}) {
    EXPECT_FALSE(std::filesystem::exists(In(gone))) << gone;
  }
  for (const char* kept : {"fax-0001.bin", "fax-0001-1.png", ".fax-0003.tif.abcdef.part",
                           ".fax-0001.tif.abcdef"}) {
    EXPECT_TRUE(std::filesystem::exists(In(kept))) << kept;
  }
  // Once marked, a second start finds nothing of it.
  EXPECT_EQ(MarkUnfinishedPages(dir_),
            "a faxboard stopped while it set pages in this outbox: left alone, with no record "
            "of their fax: .fax-0003.tif.abcdef.part");
}

TEST_F(UnfinishedPagesTest, ARecordCutInItsLastLineGetsTheMarkOnALineOfItsOwn) {
  Write("fax-0001.txt", std::string(RECORD) + "pages: being set\npages");
  EXPECT_NE(MarkUnfinishedPages(dir_), "");
  EXPECT_EQ(ReadText(In("fax-0001.txt")),
            std::string(RECORD) + "pages: being set\npages\n"
                                  "pages: none (faxboard stopped while they were set)\n");
  // Marked once: the next start finds it finished.
  EXPECT_EQ(MarkUnfinishedPages(dir_), "");
}

TEST_F(UnfinishedPagesTest, PagesALiveBoardIsSettingStayAsTheyAre) {
  std::string record = std::string(RECORD) + "pages: being set\n";
  Write("fax-0001.txt", record);
  Write(".fax-0001.tif.abcdef.part", "being written");
  // The lock the page setter holds while it works, as another board's.
  int fd = open(In("fax-0001.txt").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_EQ(MarkUnfinishedPages(dir_), "");
  close(fd);
  EXPECT_EQ(ReadText(In("fax-0001.txt")), record);
  EXPECT_TRUE(std::filesystem::exists(In(".fax-0001.tif.abcdef.part")));
  // An outbox of finished pages says nothing.
  std::filesystem::remove(In(".fax-0001.tif.abcdef.part"));
  Write("fax-0001.txt", std::string(RECORD) + "pages: being set\npages: none (given up at a stop)\n");
  EXPECT_EQ(MarkUnfinishedPages(dir_), "");
}

}  // namespace
}  // namespace qxfax::test
