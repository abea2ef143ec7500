// faxconfig as a user runs it: the files it writes, what it refuses, and
// the example CONFIG.FAX it made.
#include <gtest/gtest.h>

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

TEST_F(FaxconfigTest, TheExampleRecordIsWhatItsReadmeSaysMadeIt) {
  ASSERT_EQ(Faxconfig({"new", "made.fax", "--station-id", "QX DEMO 555 0100"}).status, 0);
  std::ifstream in(EXAMPLES_DIR "/CONFIG.FAX", std::ios::binary);
  std::vector<uint8_t> example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ReadFile("made.fax"), example);
}

}  // namespace
}  // namespace qxfax::test
