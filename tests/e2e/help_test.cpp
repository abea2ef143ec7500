// --help and --version of faxcmd and demokit: answered before any file or
// board is touched; every other command line goes its old way.
#include <gtest/gtest.h>

#include <filesystem>

#include "end_to_end.h"
#include "faxcmd/faxcmd.h"
#include "qxfax/version.h"

namespace qxfax::test {
namespace {

std::vector<std::string> DriveListing(const std::string& drive) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
    names.push_back(entry.path().string());
  }
  return names;
}

TEST_F(EndToEnd, HelpAndVersionTouchNeitherBoardNorDrive) {
  struct Case {
    const char* program;
    const char* word;
    std::string starts;
  };
  const std::string version = std::string(" (qxfax) ") + QXFAX_VERSION + "\n";
  const Case cases[] = {
      {FAXCMD_PATH, "--help", "Usage: faxcmd NUMBER FILE"},
      {FAXCMD_PATH, "-h", "Usage: faxcmd NUMBER FILE"},
      {FAXCMD_PATH, "--version", "faxcmd" + version},
      {DEMOKIT_PATH, "--help", "Usage: demokit NUMBER"},
      {DEMOKIT_PATH, "-h", "Usage: demokit NUMBER"},
      {DEMOKIT_PATH, "--version", "demokit" + version},
  };
  ASSERT_TRUE(StartBoard({}));
  std::vector<uint8_t> image = ReadFile("memory");
  std::vector<std::string> drive = DriveListing(dir_ + "/drive");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.word);
    Process run({{c.program, c.word},
                 {"QXFAX_MEMORY=" + dir_ + "/memory", "QXFAX_DRIVE=" + dir_ + "/drive"},
                 dir_ + "/drive",
                 dir_ + "/help.err"});
    std::string out = run.ReadAll();
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(out.substr(0, c.starts.size()), c.starts);
    EXPECT_EQ(ReadFile("help.err"), std::vector<uint8_t>{}) << "nothing on standard error";
    EXPECT_EQ(ReadFile("memory"), image) << "the window was written";
    EXPECT_EQ(DriveListing(dir_ + "/drive"), drive);
  }
  EXPECT_EQ(BoardLog().find("took"), std::string::npos) << BoardLog();
}

TEST_F(EndToEnd, AnyOtherCommandLineStillGoesToTheBoard) {
  ASSERT_TRUE(StartBoard({}));
  for (std::vector<std::string> args : {std::vector<std::string>{"-x"}, {"--help", "letter.txt"}}) {
    SCOPED_TRACE(args[0]);
    auto run = Faxcmd(args);
    EXPECT_EQ(run.out.substr(0, ResetTrace().size()), ResetTrace());
    EXPECT_EQ(run.status, faxcmd::FAXCMD_EXIT_STATUS);
  }
}

}  // namespace
}  // namespace qxfax::test
