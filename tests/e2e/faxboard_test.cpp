// faxboard as a user runs it: its command line, its signature, its report,
// and the image and outbox it makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "board/mailbox.h"
#include "tests/e2e/end_to_end.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The five bytes at the start of the window at segment in the image.
std::string SignatureAt(const std::string& image, unsigned segment) {
  std::string bytes = Slurp(image);
  if (bytes.size() < segment * 16u + 5) return {};
  return bytes.substr(segment * 16u, 5);
}

class FaxboardTest : public EndToEnd {
 protected:
  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  Outcome RunBoard(std::vector<std::string> args, const std::string& image = "memory") {
    if (std::find(args.begin(), args.end(), "--outbox") == args.end()) {
      args.insert(args.begin(), {"--outbox", dir_ + "/outbox"});
    }
    args.insert(args.begin(), {FAXBOARD_PATH, "--memory", dir_ + "/" + image});
    std::string err_path = dir_ + "/run.err";
    std::remove(err_path.c_str());
    Process board(Process::Setup{args, {}, dir_, err_path});
    // Each run here is to end by itself; a board that serves instead is
    // stopped, so that the test fails rather than hangs.
    std::string first = board.ReadLine(10000);
    if (first.rfind("ready ", 0) == 0) board.Signal(SIGTERM);
    std::string out = first.empty() ? board.ReadAll() : first + "\n" + board.ReadAll();
    int status = board.Wait();
    return {status, out, Slurp(err_path)};
  }
};

TEST_F(FaxboardTest, BadCommandLinesAreRefusedClearly) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case kCases[] = {
      {{"--segment", "d001"}, "8000, 8080"},
      {{"--baud"}, "--baud"},
      {{"--init-answer", "sometimes"}, "--init-answer"},
      {{"--incoming", "/no/such/file"}, "/no/such/file"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"--station-id", "a station identifier too long"}, "at most 20"},
  };
  for (const auto& c : kCases) {
    auto outcome = RunBoard(c.args);
    EXPECT_EQ(outcome.status, 2) << c.args[0];
    EXPECT_EQ(outcome.out, "") << c.args[0];
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    // Refused before anything was made.
    EXPECT_FALSE(Exists("memory")) << c.args[0];
  }
}

TEST_F(FaxboardTest, HelpAndVersionGoToStandardOutput) {
  auto help = RunBoard({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--memory", "--segment", "--incoming", "--quiet", "--baud",
                             "--cut-after", "--no-answer", "--pages", "--resolution", "--paper"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  auto version = RunBoard({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("faxboard", 0), 0u) << version.out;
}

TEST_F(FaxboardTest, ItsSignatureStandsWhileItServesAndGoesWithIt) {
  for (int stop : {SIGTERM, SIGINT}) {
    auto* board = StartBoard({"--segment", "e000"});
    ASSERT_TRUE(board);
    EXPECT_EQ(SignatureAt(dir_ + "/memory", 0xE000), "VESTO");
    board->Signal(stop);
    EXPECT_EQ(board->Wait(), 0);
    EXPECT_EQ(SignatureAt(dir_ + "/memory", 0xE000), std::string(5, '\0'));
  }
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/memory").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 1 << 20);
  // Sparse: most of the megabyte is never written.
  EXPECT_LT(st.st_blocks * 512, st.st_size / 2);
}

TEST_F(FaxboardTest, ATakenSegmentIsRefusedAndAnotherServesBeside) {
  ASSERT_TRUE(StartBoard({}));
  auto second = RunBoard({"--quiet"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("segment d000"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("taken"), std::string::npos) << second.err;
  // The refused board took nothing away from the one that serves.
  EXPECT_EQ(SignatureAt(dir_ + "/memory", 0xD000), "VESTO");

  // faxcmd finds the lowest board: c800 serves it, d000 never hears of it.
  ASSERT_TRUE(StartBoard({"--segment", "c800", "--outbox", dir_ + "/c800"}));
  WriteFile("letter.txt", Noise(100, 4));
  auto run = Faxcmd({"5552", "letter.txt"});
  EXPECT_EQ(run.out, SendTrace(100));
  EXPECT_EQ(ReadFile("c800/fax-0001.bin"), Noise(100, 4));
  EXPECT_FALSE(Exists("outbox/fax-0001.bin"));
}

TEST_F(FaxboardTest, TheOutboxBesideTheImageKeepsARecordOfEachFax) {
  ASSERT_TRUE(StartBoard({"--remote-id", "FAR AWAY"}));
  WriteFile("letter.txt", Noise(2500, 9));
  auto run = Faxcmd({"5552", "letter.txt"});
  EXPECT_EQ(run.out, SendTrace(2500));
  EXPECT_EQ(ReadFile("outbox/fax-0001.bin"), Noise(2500, 9));
  std::string record = Slurp(dir_ + "/outbox/fax-0001.txt");
  for (const char* line :
       {"number: \"5552\"", "header: \"                                01234567890123456789",
        "remote id: \"FAR AWAY            \"", "settings at INIT: 6=0f", "80=03",
        "bytes: 2500", "result: 0x00 Transmit Ok", "started: ", "ended: "}) {
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;
  }
}

// faxcmd sends the example document; the board sets it as pages after the
// call, and a board stopped right after the send still leaves them all.
TEST_F(FaxboardTest, TheTestDocumentSentBecomesItsPages) {
  auto* board = StartBoard({});
  ASSERT_TRUE(board);
  std::string text = Slurp(EXAMPLES_DIR "/testfax.doc");
  std::vector<uint8_t> document(text.begin(), text.end());
  ASSERT_FALSE(document.empty());
  WriteFile("testfax.doc", document);
  auto run = Faxcmd({"5552", "testfax.doc"});
  EXPECT_EQ(run.out, SendTrace(document.size()));
  EXPECT_EQ(StopBoard(*board), 0);
  boards_.clear();
  // Each form feed starts a page: the text has three, its byte table one.
  std::size_t pages = std::count(document.begin(), document.end(), '\f') + 1;
  EXPECT_EQ(pages, 5u);
  auto tiff = ReadTiffPages(dir_ + "/outbox/fax-0001.tif");
  ASSERT_EQ(tiff.size(), pages);
  for (std::size_t n = 1; n <= pages; ++n) {
    EXPECT_EQ(tiff[n - 1].page_number, n - 1);
    EXPECT_EQ(tiff[n - 1].page_count, pages);
    EXPECT_TRUE(ReadPngPage(dir_ + "/outbox/fax-0001-" + std::to_string(n) + ".png").bits ==
                tiff[n - 1].bits)
        << n;
  }
  EXPECT_FALSE(Exists("outbox/fax-0001-6.png"));
  std::string record = Slurp(dir_ + "/outbox/fax-0001.txt");
  EXPECT_NE(record.find("pages: 5 pages (A4, fine, the built-in font)"), std::string::npos)
      << record;
  EXPECT_NE(BoardLog().find("set fax-0001 as 5 pages"), std::string::npos) << BoardLog();
}

TEST_F(FaxboardTest, NoPagesWhenNoneAreWanted) {
  auto* board = StartBoard({"--pages", "none"});
  ASSERT_TRUE(board);
  WriteFile("letter.txt", Noise(3000, 6));
  EXPECT_EQ(Faxcmd({"5552", "letter.txt"}).out, SendTrace(3000));
  EXPECT_EQ(StopBoard(*board), 0);
  boards_.clear();
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/outbox")) {
    files.push_back(entry.path().filename());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"fax-0001.bin", "fax-0001.json", "fax-0001.txt"}));
}

TEST_F(FaxboardTest, ItReportsEachCodeUnlessQuiet) {
  for (bool quiet : {false, true}) {
    std::remove((dir_ + "/board.log").c_str());
    std::vector<std::string> args;
    if (quiet) args.push_back("--quiet");
    auto* board = StartBoard(args, quiet ? "quiet" : "memory");
    ASSERT_TRUE(board);
    auto run = Faxcmd({"5552", "nothing-here"}, "", quiet ? "quiet" : "memory");
    EXPECT_EQ(run.out, ResetTrace() + "Can not open file\r\n");
    board->Signal(SIGTERM);
    board->Wait();
    std::string log = BoardLog();
    if (quiet) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find("took INIT\n"), std::string::npos) << log;
      EXPECT_NE(log.find("answered GOOD_INIT\n"), std::string::npos) << log;
    }
  }
}

// Pointed at a file that is not plainly its image, faxboard says so and
// leaves it as it was: no signature in the middle of a photo, no small
// file grown to a megabyte, no outbox beside it.
TEST_F(FaxboardTest, AFileThatIsNoImageIsRefusedUntouched) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    const char* says;
  };
  const Case kCases[] = {
      {"photo.jpg", [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << std::string(5000, '\xd8');
       }, "5000 bytes"},
      {"link", [](const std::string& path) {
         std::ofstream(path + ".target", std::ios::binary) << std::string(1 << 20, 'm');
         ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
       }, "symbolic link"},
      {"folder", [](const std::string& path) {
         std::filesystem::create_directory(path);
       }, "not a regular file"},
  };
  for (const auto& c : kCases) {
    std::string path = dir_ + "/" + c.name;
    c.make(path);
    auto before = std::filesystem::symlink_status(path).type();
    std::string bytes = before == std::filesystem::file_type::regular ? Slurp(path) : "";
    auto outcome = RunBoard({}, c.name);
    EXPECT_EQ(outcome.status, 1) << c.name;
    EXPECT_EQ(outcome.out, "") << c.name;
    EXPECT_EQ(outcome.err.rfind("faxboard: " + path + " ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before) << c.name;
    if (before == std::filesystem::file_type::regular) {
      EXPECT_EQ(Slurp(path), bytes) << c.name;
    }
  }
  EXPECT_EQ(Slurp(dir_ + "/link.target"), std::string(1 << 20, 'm'));
  EXPECT_FALSE(Exists("outbox"));
}

// Without --memory or QXFAX_MEMORY the image lives in a folder of its own
// under XDG_RUNTIME_DIR, made for the user alone and refused once others
// may enter it.
TEST_F(FaxboardTest, TheDefaultImageLivesInAFolderOfTheUsersAlone) {
  std::string run = dir_ + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  const Process::Setup setup{
      {FAXBOARD_PATH},
      {"XDG_RUNTIME_DIR=" + run, "QXFAX_MEMORY=", "XDG_STATE_HOME=" + dir_ + "/state"},
      dir_,
      dir_ + "/run.err"};
  {
    Process board(setup);
    EXPECT_EQ(board.ReadLine(60000), "ready d000 " + run + "/qxfax/memory");
    board.Signal(SIGTERM);
    EXPECT_EQ(board.Wait(), 0);
  }
  struct stat st {};
  ASSERT_EQ(lstat((run + "/qxfax").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(chmod((run + "/qxfax").c_str(), 0755), 0);
  Process refused(setup);
  std::string line = refused.ReadLine(10000);
  if (!line.empty()) refused.Signal(SIGTERM);
  EXPECT_EQ(line, "");
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(Slurp(dir_ + "/run.err").find("open to other users"), std::string::npos)
      << Slurp(dir_ + "/run.err");
}

// An outbox that is a link, or a folder others may enter, would hand the
// user's faxes to whoever made it. faxboard refuses to start on one.
TEST_F(FaxboardTest, AnOutboxThatIsALinkIsRefused) {
  std::filesystem::create_directory(dir_ + "/atk");
  std::filesystem::permissions(dir_ + "/atk", std::filesystem::perms::all);
  ASSERT_EQ(symlink((dir_ + "/atk").c_str(), (dir_ + "/outbox").c_str()), 0);
  auto beside = RunBoard({});
  EXPECT_EQ(beside.status, 1);
  EXPECT_EQ(beside.out, "");
  EXPECT_NE(beside.err.find("symbolic link"), std::string::npos) << beside.err;
  auto named = RunBoard({"--outbox", dir_ + "/outbox"}, "memory-2");
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("symbolic link"), std::string::npos) << named.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/atk"));
}

// The image cut short under a serving board (truncate -s 4096): the board
// ends with one line that says so and a failure status, not with a bus
// error, and leaves the file as short as it was cut. A call in progress
// keeps its record, which no longer says it is in progress.
TEST_F(FaxboardTest, AnImageCutUnderTheBoardEndsItCleanly) {
  for (bool sending : {false, true}) {
    std::string image = sending ? "sending" : "idle";
    std::remove((dir_ + "/board.log").c_str());
    std::string outbox = dir_ + "/out-" + image;
    auto* board = StartBoard({"--outbox", outbox, "--baud", "2400"}, image);
    ASSERT_TRUE(board);
    std::unique_ptr<Process> faxcmd;
    if (sending) {
      WriteFile("letter.txt", Noise(20000, 3));
      faxcmd = StartFaxcmd({"5552", "letter.txt"}, image);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (Slurp(outbox + "/fax-0001.bin").size() < qxfax::board::DATA_BUFFER_LENGTH &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_GE(Slurp(outbox + "/fax-0001.bin").size(), 1960u);
    }
    ASSERT_EQ(truncate((dir_ + "/" + image).c_str(), 4096), 0);
    EXPECT_EQ(board->Wait(), 1) << image;
    std::string log = BoardLog();
    std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_EQ(last, "faxboard: the memory image " + dir_ + "/" + image +
                        " was cut short under the board's window; stopped\n")
        << log;
    EXPECT_EQ(std::filesystem::file_size(dir_ + "/" + image), 4096u);
    if (sending) {
      std::string record = Slurp(outbox + "/fax-0001.txt");
      EXPECT_EQ(record.find("result: in progress"), std::string::npos) << record;
      EXPECT_EQ(record.find("Transmit Ok"), std::string::npos) << record;
    }
  }
}

// A number dialled with an escape sequence and a newline in it reaches
// faxboard's report quoted: every line of the report is one of the board's
// own, and no control byte reaches the terminal.
TEST_F(FaxboardTest, ItsReportQuotesWhatTheProgramWrote) {
  ASSERT_TRUE(StartBoard({}));
  WriteFile("letter.txt", Noise(10, 2));
  Faxcmd({"\x1b]2;PWNED\x07\nX", "letter.txt"});
  StopBoard(*boards_.back());
  std::string log = BoardLog();
  EXPECT_NE(log.find("dialling \"\\x1b]2;PWNED\\x07\\x0aX\""), std::string::npos) << log;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string line = log.substr(start, end - start);
    EXPECT_EQ(line.rfind("faxboard d000: ", 0), 0u) << line;
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << ::testing::PrintToString(line);
    start = end + 1;
  }
}

}  // namespace
}  // namespace qxfax::test
