// What the programs say about a count: one page, one stretch, one block,
// one PNG, in the singular, and a range of one file named once, never "1 pages" or
// "out-1.png to out-1.png".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/end_to_end.h"

namespace qxfax::test {
namespace {

TEST_F(EndToEnd, FaxrenderCountsItsPagesAndNamesEachPngOnce) {
  struct Case {
    std::string text;  // form feeds part the pages
    const char* says;
  };
  const Case kCases[] = {
      {"one page\r\n", "1 page in out.tif, and out-1.png in pngs\n"},
      {"one\r\n\ftwo\r\n", "2 pages in out.tif, and out-1.png to out-2.png in pngs\n"},
      {"one\r\n\ftwo\r\n\fthree\r\n", "3 pages in out.tif, and out-1.png to out-3.png in pngs\n"},
  };
  std::filesystem::create_directory(dir_ + "/pngs");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    WriteFile("doc.txt", std::vector<uint8_t>(c.text.begin(), c.text.end()));
    Process run({{FAXRENDER_PATH, "--png", "pngs", "doc.txt", "out.tif"},
                 {"SOURCE_DATE_EPOCH=0"},
                 dir_,
                 dir_ + "/render.err"});
    EXPECT_EQ(run.ReadAll(), c.says);
    EXPECT_EQ(run.Wait(), 0);
  }
}

TEST_F(EndToEnd, TheBoardCountsTheStretchesOfAnIncomingCall) {
  struct Case {
    int files;
    const char* says;
  };
  const Case kCases[] = {
      {1, "a call from the line (1 stretch): answered with RECV_INIT"},
      {2, "a call from the line (2 stretches): answered with RECV_INIT"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"--incoming"};
    for (int i = 0; i < c.files; ++i) {
      std::string name = "stretch" + std::to_string(i + 1);
      WriteFile(name, Noise(1000, static_cast<unsigned>(i + 3)));
      args.push_back(dir_ + "/" + name);
    }
    std::string image = "memory" + std::to_string(++n);
    // Every board of the test reports into one file: only this one's lines.
    const std::size_t before = BoardLog().size();
    Process* board = StartBoard(args, image);
    ASSERT_TRUE(board);
    Faxcmd({"r"}, "", image);
    StopBoard(*board);
    EXPECT_NE(BoardLog().find(c.says, before), std::string::npos) << BoardLog();
  }
}

// The faults played on request count their blocks: one block, two blocks.
TEST_F(EndToEnd, TheBoardCountsTheBlocksOfItsFaults) {
  ShortIdleCounts();  // a board gone silent is waited out in polls
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  WriteFile("stretch", Noise(5000, 8));
  const std::string stretch = dir_ + "/stretch";
  const Case kCases[] = {
      {{"--cut-after", "1"}, "the call is cut after 1 block, as asked"},
      {{"--cut-after", "2"}, "the call is cut after 2 blocks, as asked"},
      {{"--silent-after", "1"}, "silent after 1 block until the next INIT, as asked"},
      {{"--silent-after", "2"}, "silent after 2 blocks until the next INIT, as asked"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--incoming", stretch});
    std::string image = "memory" + std::to_string(++n);
    const std::size_t before = BoardLog().size();
    Process* board = StartBoard(args, image);
    ASSERT_TRUE(board);
    Faxcmd({"r"}, "", image);
    StopBoard(*board);
    EXPECT_NE(BoardLog().find(c.says, before), std::string::npos) << BoardLog().substr(before);
  }
}

}  // namespace
}  // namespace qxfax::test
