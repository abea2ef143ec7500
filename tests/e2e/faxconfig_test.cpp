// faxconfig as a user runs it: the files it writes, what it refuses, and
// the example CONFIG.FAX it made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/config_record.h"
#include "end_to_end.h"

namespace qxfax::test {
namespace {

class FaxconfigTest : public EndToEnd {
 protected:
  struct Outcome {
    int status;
    std::string out;
  };
  Outcome Faxconfig(std::vector<std::string> args) {
    args.insert(args.begin(), FAXCONFIG_PATH);
    Process run(Process::Setup{args, {}, dir_, dir_ + "/faxconfig.err"});
    std::string out = run.ReadAll();
    return {run.Wait(), out};
  }
};

TEST_F(FaxconfigTest, NewWritesTheRecordThatFaxcmdReads) {
  auto made = Faxconfig({"new", "drive/fax/config.fax", "--station-id", "ACME FAX 1", "--pulse",
                         "--no-dial-tone-wait", "--set", "117=0x21"});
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

  auto shown = Faxconfig({"show", "drive/fax/config.fax"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("\"ACME FAX 1          \""), std::string::npos) << shown.out;
}

TEST_F(FaxconfigTest, RefusalsWriteNothing) {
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
      EXPECT_EQ(Faxconfig(command).status, 2) << args[0] << " " << args[1];
    }
    EXPECT_FALSE(Exists("new.fax")) << args[0];
    EXPECT_EQ(ReadFile("kept.fax"), (std::vector<uint8_t>{1, 2, 3})) << args[0];
  }
  EXPECT_NE(Faxconfig({"show", "no-such.fax"}).status, 0);
  EXPECT_EQ(Faxconfig({}).status, 2);
}

// What is not a regular file is neither shown nor replaced: one line on
// standard error and status 1, never an abort, a read that waits or never
// ends (a pipe, /dev/zero: /dev/null stands for every device here, so that
// a fault come back fails the test instead of filling the memory), or a
// link or pipe turned into a plain file.
TEST_F(FaxconfigTest, WhatIsNoRegularFileIsRefusedWithAMessage) {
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
    std::remove((dir_ + "/faxconfig.err").c_str());
    auto run = Faxconfig(c.args);
    EXPECT_EQ(run.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.out, "");
    std::ifstream in(dir_ + "/faxconfig.err");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(err, std::string("faxconfig: ") + c.says + "\n");
  }
  EXPECT_EQ(std::filesystem::symlink_status(dir_ + "/link.fax").type(),
            std::filesystem::file_type::symlink);
  EXPECT_EQ(ReadFile("kept.fax"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::filesystem::symlink_status(dir_ + "/pipe").type(),
            std::filesystem::file_type::fifo);
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/folder"));
}

TEST_F(FaxconfigTest, TheExampleRecordIsWhatItsReadmeSaysMadeIt) {
  ASSERT_EQ(Faxconfig({"new", "made.fax", "--station-id", "QX DEMO 555 0100"}).status, 0);
  std::ifstream in(EXAMPLES_DIR "/CONFIG.FAX", std::ios::binary);
  std::vector<uint8_t> example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ReadFile("made.fax"), example);
}

}  // namespace
}  // namespace qxfax::test
