// --help and --version of faxcmd and demokit: answered before any file or
// board is touched; every other command line goes its old way. Every
// program's help fits an 80-column terminal, and the programs with options
// of their own name an unknown option before judging anything else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "faxcmd/faxcmd.h"
#include "qxfax/version.h"
#include "tests/e2e/end_to_end.h"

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

// Returns the number of columns line takes in a terminal: its UTF-8 characters.
std::size_t Columns(const std::string& line) {
  std::size_t columns = 0;
  for (unsigned char c : line) columns += (c & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

TEST_F(EndToEnd, EveryHelpFitsEightyColumns) {
  const std::vector<std::vector<std::string>> kHelps = {
      {FAXCMD_PATH, "--help"},
      {DEMOKIT_PATH, "--help"},
      {FAXBOARD_PATH, "--help"},
      {FAXRENDER_PATH, "--help"},
      {QXFAX_CONFIG_PATH, "--help"},
      {QXFAX_CONFIG_PATH, "new", "--help"},
      {QXFAX_CONFIG_PATH, "show", "--help"},
      {QXFAX_LIST_PATH, "--help"},
  };
  for (const auto& args : kHelps) {
    std::string name = std::filesystem::path(args[0]).filename().string();
    for (std::size_t i = 1; i < args.size(); ++i) name += " " + args[i];
    SCOPED_TRACE(name);
    std::filesystem::remove(dir_ + "/help.err");
    Process run({args, {}, dir_, dir_ + "/help.err"});
    std::string out = run.ReadAll();
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_NE(out.find("Usage"), std::string::npos) << out;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_LE(Columns(line), 80u) << line;
    }
  }
}

// An option the program does not know is the first thing said, before a
// missing argument or a file that is not there; and without one, those are
// still said.
TEST_F(EndToEnd, AnUnknownOptionIsNamedFirst) {
  struct Case {
    std::vector<std::string> args;
    std::string says;  // the first line on standard error
  };
  const Case kCases[] = {
      {{FAXRENDER_PATH, "--bogus"}, "faxrender: --bogus: unknown option"},
      {{FAXRENDER_PATH, "missing.txt", "out.tif", "--bogus=3"}, "faxrender: --bogus: unknown option"},
      {{FAXRENDER_PATH, "-z", "missing.txt"}, "faxrender: -z: unknown option"},
      {{FAXRENDER_PATH, "-zfoo", "missing.txt"}, "faxrender: -zfoo: unknown option"},
      // After an option that wants a value, a dash is the value meant, and
      // the option's own check judges it.
      {{FAXBOARD_PATH, "--dial-seconds", "-inf"},
       "faxboard: --dial-seconds: -inf is not a number of seconds from 0 to 3600"},
      {{FAXRENDER_PATH}, "faxrender: DOC is required"},
      {{QXFAX_CONFIG_PATH, "new", "--bogus"}, "qxfax-config: --bogus: unknown option"},
      {{QXFAX_CONFIG_PATH, "show", "--pulse"}, "qxfax-config: --pulse: unknown option"},
      {{QXFAX_CONFIG_PATH, "--bogus", "show", "x.fax"}, "qxfax-config: --bogus: unknown option"},
      {{QXFAX_CONFIG_PATH, "new"}, "qxfax-config: FILE is required"},
      {{QXFAX_LIST_PATH, "--bogus", "--outbox"}, "qxfax-list: --bogus: unknown option"},
      {{FAXBOARD_PATH, "--incoming", "missing.txt", "--bogus"}, "faxboard: --bogus: unknown option"},
      {{FAXBOARD_PATH, "--bogus", "--memory"}, "faxboard: --bogus: unknown option"},
      {{FAXBOARD_PATH, "--line-noise", "-15@20-40", "--bogus"}, "faxboard: --bogus: unknown option"},
      // A dash before a digit is a value, as CLI11 reads it, not an option.
      {{FAXBOARD_PATH, "--line-noise", "-15@20-40", "--incoming", "missing.txt"},
       "faxboard: --incoming: File does not exist: missing.txt"},
      {{QXFAX_CONFIG_PATH, "new", "x.fax", "--set=-1"}, "qxfax-config: --set -1: expected "
       "OFFSET=VALUE, such as 98=3 or 0x71=0x10; nothing written"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    std::filesystem::remove(dir_ + "/unknown.err");
    Process run({c.args, {}, dir_, dir_ + "/unknown.err"});
    EXPECT_EQ(run.ReadAll(), "");
    EXPECT_EQ(run.Wait(), 2);
    std::ifstream in(dir_ + "/unknown.err");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, c.says);
  }
}

}  // namespace
}  // namespace qxfax::test
