// qxfax-config as a user runs it: the files it writes, what it refuses, and
// the example CONFIG.FAX it made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/config_record.h"
#include "tests/e2e/end_to_end.h"

namespace qxfax::test {
namespace {

class QxfaxConfigTest : public EndToEnd {
 protected:
  struct Outcome {
    int status;
    std::string out;
  };
  Outcome QxfaxConfig(std::vector<std::string> args) {
    args.insert(args.begin(), QXFAX_CONFIG_PATH);
    Process run(Process::Setup{args, {}, dir_, dir_ + "/qxfax-config.err"});
    std::string out = run.ReadAll();
    return {run.Wait(), out};
  }
};

TEST_F(QxfaxConfigTest, NewWritesTheRecordThatFaxcmdReads) {
  // The fixture's drive holds an empty config.fax: --force replaces it.
  auto made = QxfaxConfig({"new", "--force", "drive/fax/config.fax", "--station-id", "ACME FAX 1",
                           "--pulse", "--no-dial-tone-wait", "--set", "117=0x21"});
  ASSERT_EQ(made.status, 0);
  auto record = ReadFile("drive/fax/config.fax");
  ASSERT_EQ(record.size(), board::CONFIG_RECORD_LENGTH);
  EXPECT_EQ(record[board::REC_PULSE_DIAL], 1);
  EXPECT_EQ(record[board::REC_NO_DIAL_TONE_WAIT], 1);
  EXPECT_EQ(record[board::REC_SETTING_74], 0x21);

  // faxcmd puts the identifier in its header line; the board keeps it.
  ASSERT_TRUE(StartBoard({}));
  WriteFile("letter.txt", Noise(10, 1));
  EXPECT_EQ(Faxcmd({"5552", "letter.txt"}).out, SendTrace(10));
  std::ifstream in(dir_ + "/outbox/fax-0001.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("header: \"" + std::string(32, ' ') + "ACME FAX 1          " +
                      std::string(9, ' ') + "\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("74=21"), std::string::npos) << text;

  auto shown = QxfaxConfig({"show", "drive/fax/config.fax"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("\"ACME FAX 1          \""), std::string::npos) << shown.out;
}

TEST_F(QxfaxConfigTest, RefusalsWriteNothing) {
  const std::vector<std::string> kRefused[] = {
      {"--station-id", "123456789012345678901"},
      {"--set", "134=0"},
      {"--set", "98=256"},
      {"--pulse", "--tone"},
  };
  WriteFile("kept.fax", {1, 2, 3});
  for (const auto& args : kRefused) {
    for (const char* file : {"new.fax", "kept.fax"}) {
      std::vector<std::string> command = {"new", file};
      command.insert(command.end(), args.begin(), args.end());
      EXPECT_EQ(QxfaxConfig(command).status, 2) << args[0] << " " << args[1];
    }
    EXPECT_FALSE(Exists("new.fax")) << args[0];
    EXPECT_EQ(ReadFile("kept.fax"), (std::vector<uint8_t>{1, 2, 3})) << args[0];
  }
  EXPECT_NE(QxfaxConfig({"show", "no-such.fax"}).status, 0);
  EXPECT_EQ(QxfaxConfig({}).status, 2);
}

// What is not a regular file is neither shown nor replaced: one line on
// standard error and status 1, never an abort, a read that waits or never
// ends (a pipe, /dev/zero: /dev/null stands for every device here, so that
// a fault come back fails the test instead of filling the memory), or a
// link or pipe turned into a plain file.
TEST_F(QxfaxConfigTest, WhatIsNoRegularFileIsRefusedWithAMessage) {
  std::filesystem::create_directory(dir_ + "/folder");
  WriteFile("kept.fax", {1, 2, 3});
  ASSERT_EQ(symlink((dir_ + "/kept.fax").c_str(), (dir_ + "/link.fax").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case kCases[] = {
      {{"show", "folder"}, "folder is a directory, not a CONFIG.FAX file"},
      {{"show", "/dev/null"}, "/dev/null is a device, not a CONFIG.FAX file"},
      {{"show", "pipe"}, "pipe is a pipe, not a CONFIG.FAX file"},
      {{"new", "link.fax"}, "link.fax is a symbolic link; not replacing it"},
      {{"new", "pipe"}, "pipe is a pipe; not replacing it"},
      {{"new", "folder"}, "folder is a directory; not replacing it"},
  };
  for (const auto& c : kCases) {
    std::remove((dir_ + "/qxfax-config.err").c_str());
    auto run = QxfaxConfig(c.args);
    EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.out, "");
    std::ifstream in(dir_ + "/qxfax-config.err");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err, std::string("qxfax-config: ") + c.says + "\n");
  }
  EXPECT_EQ(std::filesystem::symlink_status(dir_ + "/link.fax").type(),
            std::filesystem::file_type::symlink);
  EXPECT_EQ(ReadFile("kept.fax"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::filesystem::symlink_status(dir_ + "/pipe").type(),
            std::filesystem::file_type::fifo);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/folder"));
}

// new writes a file that is not there; one already there is kept, with a
// line that says so, unless --force replaces it.
TEST_F(QxfaxConfigTest, NewKeepsAFileAlreadyThereUnlessForced) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool replaced;
    const char* says;
  };
  const Case kCases[] = {
      {{"new", "kept.fax"}, 1, false, "qxfax-config: kept.fax already exists; not replacing it\n"},
      {{"new", "kept.fax", "--pulse"}, 1, false,
       "qxfax-config: kept.fax already exists; not replacing it\n"},
      {{"new", "--force", "kept.fax"}, 0, true, ""},
      {{"new", "kept.fax", "--force", "--pulse"}, 0, true, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.back());
    WriteFile("kept.fax", {1, 2, 3});
    std::remove((dir_ + "/qxfax-config.err").c_str());
    EXPECT_EQ(QxfaxConfig(c.args).status, c.status);
    EXPECT_EQ(ReadFile("kept.fax").size(), c.replaced ? board::CONFIG_RECORD_LENGTH : 3u);
    std::ifstream in(dir_ + "/qxfax-config.err");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err, c.says);
  }
  ASSERT_EQ(QxfaxConfig({"new", "fresh.fax"}).status, 0);
  EXPECT_EQ(ReadFile("fresh.fax").size(), board::CONFIG_RECORD_LENGTH);
}

TEST_F(QxfaxConfigTest, TheExampleRecordIsWhatItsReadmeSaysMadeIt) {
  ASSERT_EQ(QxfaxConfig({"new", "made.fax", "--station-id", "QX DEMO 555 0100"}).status, 0);
  std::ifstream in(EXAMPLES_DIR "/CONFIG.FAX", std::ios::binary);
  std::vector<uint8_t> example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ReadFile("made.fax"), example);
}

}  // namespace
}  // namespace qxfax::test
