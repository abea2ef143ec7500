// CONFIG.FAX on disk: only a regular file is read, and only as much of it as
// the record holds; only a regular file, or nothing, is replaced.
#include "tools/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/config_file.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using tools::ReadRecordFile;
using tools::WriteRecordFile;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-record-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
    std::ofstream(dir_ + "/kept", std::ios::binary) << "kept";
    ASSERT_EQ(symlink((dir_ + "/kept").c_str(), (dir_ + "/link").c_str()), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(RecordFileTest, WhatIsNoRegularFileIsNotRead) {
  struct Case {
    std::string path;
    const char* says;
  };
  // A pipe would hold the read until a writer came, and a device such as
  // /dev/zero never ends (/dev/null stands for it, so that a fault come
  // back fails here instead of filling the memory).
  const Case kCases[] = {
      {dir_ + "/folder", "is a directory"},
      {dir_ + "/pipe", "is a pipe"},
      {"/dev/null", "is a device"},
      {dir_ + "/missing", "No such file"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(ReadRecordFile(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(RecordFileTest, OnlyWhatTheRecordHoldsIsRead) {
  struct Case {
    std::uintmax_t length;
    std::size_t read;
  };
  const Case kCases[] = {
      {0, 0}, {10, 10}, {board::CONFIG_RECORD_LENGTH, board::CONFIG_RECORD_LENGTH},
      {std::uintmax_t{64} << 20, board::CONFIG_RECORD_LENGTH},
  };
  for (const auto& c : kCases) {
    std::string path = dir_ + "/record";
    std::ofstream(path, std::ios::binary) << std::string(std::min<std::uintmax_t>(c.length, 200), 'r');
    fs::resize_file(path, c.length);  // sparse: the megabytes cost nothing
    std::string error;
    auto file = ReadRecordFile(path, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->head, std::vector<uint8_t>(c.read, 'r')) << c.length;
    EXPECT_EQ(file->length, c.length);
  }
  std::string shown = tools::ShowRecord(std::vector<uint8_t>(134, 'r'), std::uintmax_t{3} << 30);
  EXPECT_EQ(shown.rfind("3221225472 bytes; the programs read only the first 134\n", 0), 0u)
      << shown;
}

TEST_F(RecordFileTest, ARecordIsWrittenNewOrOverARegularFile) {
  auto record = board::DefaultImage;
  record[board::REC_PULSE_DIAL] = 1;
  const std::string expected(record.begin(), record.end());
  for (const char* name : {"new.fax", "kept"}) {
    std::string path = dir_ + "/" + name;
    std::string error;
    ASSERT_TRUE(WriteRecordFile(path, record, tools::Existing::REPLACE, error)) << error;
    EXPECT_EQ(Slurp(path), expected) << name;
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask) << name;
  }
  // The file written beside went into place: nothing else is left.
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 5u);
}

// A record is made as any new file is: 0644 less the umask, new or in
// place of an old one, and nothing is left beside it.
TEST_F(RecordFileTest, ARecordIsMadeAsTheUmaskSays) {
  struct Case {
    mode_t mask;
    mode_t permissions;
  };
  const Case kCases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0644}};
  // The process's umask comes back however the test ends.
  struct KeptUmask {
    mode_t before = umask(022);
    ~KeptUmask() { umask(before); }
  } kept;
  for (const auto& c : kCases) {
    umask(c.mask);
    for (const char* name : {"new.fax", "kept"}) {
      std::string path = dir_ + "/" + name;
      std::string error;
      ASSERT_TRUE(WriteRecordFile(path, board::DefaultImage, tools::Existing::REPLACE, error))
          << error;
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, c.permissions) << name << " under " << std::oct << c.mask;
    }
    fs::remove(dir_ + "/new.fax");
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"folder", "kept", "link", "pipe"}));
}

TEST_F(RecordFileTest, OnlyARegularFileIsReplaced) {
  struct Case {
    const char* name;
    fs::file_type type;
    const char* says;
  };
  const Case kCases[] = {
      {"link", fs::file_type::symlink, "is a symbolic link"},
      {"pipe", fs::file_type::fifo, "is a pipe"},
      {"folder", fs::file_type::directory, "is a directory"},
  };
  for (const auto& c : kCases) {
    for (auto existing : {tools::Existing::REPLACE, tools::Existing::REFUSE}) {
      std::string path = dir_ + "/" + c.name;
      std::string error;
      EXPECT_FALSE(WriteRecordFile(path, board::DefaultImage, existing, error)) << c.name;
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_NE(error.find("not replacing it"), std::string::npos) << error;
      EXPECT_EQ(fs::symlink_status(path).type(), c.type) << c.name;
    }
  }
  EXPECT_EQ(Slurp(dir_ + "/kept"), "kept");
  EXPECT_TRUE(fs::is_empty(dir_ + "/folder"));
}

// Unless told to replace it, a file already there is refused and kept as it
// was, and the file written beside it is gone; a new name is written.
TEST_F(RecordFileTest, AFileAlreadyThereIsKeptUnlessReplaced) {
  const std::string expected(board::DefaultImage.begin(), board::DefaultImage.end());
  std::string error;
  EXPECT_FALSE(WriteRecordFile(dir_ + "/kept", board::DefaultImage, tools::Existing::REFUSE, error));
  EXPECT_EQ(error, dir_ + "/kept already exists; not replacing it");
  EXPECT_EQ(Slurp(dir_ + "/kept"), "kept");
  ASSERT_TRUE(WriteRecordFile(dir_ + "/new.fax", board::DefaultImage, tools::Existing::REFUSE,
                              error))
      << error;
  EXPECT_EQ(Slurp(dir_ + "/new.fax"), expected);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "kept", "link", "new.fax", "pipe"}));
}

}  // namespace
}  // namespace qxfax::test
