// The built faxcmd against the built faxboard: standard output byte for
// byte, and the files on both sides.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "board/mailbox.h"
#include "faxcmd/faxcmd.h"
#include "tests/e2e/end_to_end.h"

namespace qxfax::test {
namespace {

TEST_F(EndToEnd, SendsFilesWholeIntoTheOutbox) {
  // Empty, two full blocks and an empty last one, and a short last block.
  for (std::size_t length : {0u, 3920u, 5000u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes");
    std::string image = "memory" + std::to_string(length);
    ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out" + std::to_string(length)}, image));
    auto document = Noise(length, static_cast<unsigned>(length));
    WriteFile("letter.txt", document);
    auto run = Faxcmd({"5552", "letter.txt"}, "", image);
    EXPECT_EQ(run.out, SendTrace(length));
    EXPECT_EQ(run.status, faxcmd::FAXCMD_EXIT_STATUS);
    EXPECT_EQ(ReadFile("out" + std::to_string(length) + "/fax-0001.bin"), document);
  }
}

TEST_F(EndToEnd, EachFailedCallEndsWithItsMessage) {
  struct Case {
    std::vector<std::string> board;
    std::size_t length;
    std::string tail;  // the trace after the reset, and the final message
  };
  const std::string dialled = Trace("xmit init", "board ack") + Trace("pc ack", "load data");
  const Case kCases[] = {
      {{"--dial-fault", "no-dial-tone"}, 100, Trace("xmit init", "error") + "Dialing Error\r\n"},
      {{"--dial-fault", "no-carrier"}, 100, Trace("xmit init", "error") + "Dialing Error\r\n"},
      {{"--dial-fault", "busy"}, 100, Trace("xmit init", "error") + "Dialing Error\r\n"},
      // Cut while a full block is handed over: the send routine's own code.
      {{"--cut-after", "1"}, 5000,
       dialled + Trace("pc ack", "load data") + Trace("pc ack", "error") + "Load Error\r\n"},
      // Cut at the last block: the board's result.
      {{"--cut-after", "1"}, 3000,
       dialled + Trace("pc ack", "load data") + Trace("eot", "error") + "Phase D error\r\n"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.board[0] + " " + c.board[1]);
    std::string image = "memory" + std::to_string(++n);
    ASSERT_TRUE(StartBoard(c.board, image));
    WriteFile("letter.txt", Noise(c.length, 1));
    auto run = Faxcmd({"5552", "letter.txt"}, "", image);
    EXPECT_EQ(run.out, ResetTrace() + c.tail);
  }
}

// A first run on a drive without \fax\config.fax: standard output is the
// DOS program's own to the byte, and standard error says where faxcmd looked
// and what moves the place.
TEST_F(EndToEnd, AMissingConfigFileIsNamedOnStandardErrorOnly) {
  ASSERT_TRUE(StartBoard({}));
  std::filesystem::create_directories(dir_ + "/bare/fax");
  auto run = Faxcmd({"5552", "letter.txt"}, "", "memory", "bare");
  EXPECT_EQ(run.out, "Can not open Config file.\r\n");
  EXPECT_EQ(run.status, faxcmd::FAXCMD_EXIT_STATUS);
  std::ifstream log(dir_ + "/faxcmd.log");
  std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "faxcmd: no " + dir_ +
                      "/bare/fax/config.fax (set QXFAX_DRIVE to the folder that stands for the DOS "
                      "drive's root)\n");
}

// The arguments are joined into the DOS tail " 5551234 \r": a number and
// an empty file name, which no file answers to.
TEST_F(EndToEnd, AnEmptyFileNameIsAFileThatIsNotThere) {
  ASSERT_TRUE(StartBoard({}));
  auto run = Faxcmd({"5552", ""});
  EXPECT_EQ(run.out, ResetTrace() + "Can not open file\r\n");
  EXPECT_EQ(run.status, faxcmd::FAXCMD_EXIT_STATUS);
}

TEST_F(EndToEnd, InitFaultsEndTheRunAtOnce) {
  struct Case {
    const char* fault;
    const char* name;  // as faxcmd's trace names the answer
  };
  const Case kCases[] = {{"bad-ram", "bad ram"}, {"bad-rom", "bad rom"},
                         {"board-fault", "UNDEFINED"}};
  int n = 0;
  for (const auto& c : kCases) {
    std::string image = "memory" + std::to_string(++n);
    ASSERT_TRUE(StartBoard({"--init-answer", c.fault}, image));
    auto run = Faxcmd({"5552", "letter.txt"}, "", image);
    EXPECT_EQ(run.out, Trace("init", c.name) + "Fax Board returned error on init\r\n") << c.fault;
  }
}

TEST_F(EndToEnd, ReceivesThreeStretchesIntoThreeFiles) {
  const std::vector<std::size_t> lengths = {3000, 0, 4000};
  std::vector<std::string> args = {"--incoming"};
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::string name = "stretch" + std::to_string(i + 1);
    WriteFile(name, Noise(lengths[i], static_cast<unsigned>(i + 7)));
    args.push_back(dir_ + "/" + name);
  }
  ASSERT_TRUE(StartBoard(args));
  auto run = Faxcmd({"r"});
  EXPECT_EQ(run.out, ReceiveTrace(lengths));
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_EQ(ReadFile("drive/fax/receive." + std::to_string(i + 1)),
              Noise(lengths[i], static_cast<unsigned>(i + 7)))
        << "receive." << i + 1;
  }
  EXPECT_FALSE(Exists("drive/fax/receive.4"));
}

TEST_F(EndToEnd, ACutReceptionEndsWithTheBoardsResultAndKeepsWhatCame) {
  auto call = Noise(5000, 8);
  WriteFile("stretch", call);
  ASSERT_TRUE(StartBoard({"--incoming", dir_ + "/stretch", "--cut-after", "1"}));
  auto run = Faxcmd({"r"});
  EXPECT_EQ(run.out, ResetTrace() + Trace("pc ack", "load data") + Trace("pc ack", "error") +
                         "Phase D error\r\n");
  // The block that came before the cut stays in the file.
  call.resize(board::DATA_BUFFER_LENGTH);
  EXPECT_EQ(ReadFile("drive/fax/receive.1"), call);
}

TEST_F(EndToEnd, AnOversizedBlockNeverCorruptsTheFile) {
  WriteFile("stretch", Noise(5000, 3));
  ASSERT_TRUE(StartBoard({"--incoming", dir_ + "/stretch", "--oversize-block", "4000"}));
  auto run = Faxcmd({"R"});
  EXPECT_EQ(run.out, ReceiveTrace({5000}));
  EXPECT_EQ(ReadFile("drive/fax/receive.1"), Noise(5000, 3));
}

TEST_F(EndToEnd, EscEndsTheWaitForACall) {
  ASSERT_TRUE(StartBoard({}));
  // Other keys before it change nothing.
  auto run = Faxcmd({"r"}, "ab\x1b");
  EXPECT_EQ(run.out, ResetTrace() + "Receive Cancelled\r\n");
  EXPECT_FALSE(Exists("drive/fax/receive.1"));
}

// On a bytes line the program's bytes go across as they are.
TEST_F(EndToEnd, APeerBoardTakesTheFaxAcross) {
  MakeDrive("drive-b");
  ASSERT_TRUE(StartBoard({"--number", "5551", "--line", "bytes"}, "memory-a"));
  ASSERT_TRUE(StartBoard({"--number", "5552", "--station-id", "BOARD B", "--line", "bytes"},
                         "memory-b"));
  auto receiver = StartFaxcmd({"r"}, "memory-b", "drive-b");
  auto letter = Noise(4500, 11);
  WriteFile("letter.txt", letter);
  auto sent = Faxcmd({"5552", "letter.txt"}, "", "memory-a");
  EXPECT_EQ(sent.out, SendTrace(letter.size()));
  EXPECT_EQ(receiver->ReadAll(), ReceiveTrace({letter.size()}));
  EXPECT_EQ(ReadFile("drive-b/fax/receive.1"), letter);
  // The sender keeps a copy in its outbox, for the pages it sent.
  EXPECT_EQ(ReadFile("outbox/fax-0001.bin"), letter);
}

TEST_F(EndToEnd, APeerHoldingAnUntakenCallIsBusy) {
  WriteFile("waiting", Noise(10, 1));
  ASSERT_TRUE(StartBoard({"--number", "5551"}, "memory-a"));
  ASSERT_TRUE(StartBoard({"--number", "5552", "--incoming", dir_ + "/waiting"}, "memory-b"));
  WriteFile("letter.txt", Noise(100, 2));
  auto run = Faxcmd({"5552", "letter.txt"}, "", "memory-a");
  EXPECT_EQ(run.out, ResetTrace() + Trace("xmit init", "error") + "Dialing Error\r\n");
}

// Waits until faxboard's report holds text, for at most a minute.
bool ReportShows(const std::function<std::string()>& log, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A faxboard killed outright leaves its signature in the image but holds its
// window no more: that is no board, and the next faxcmd says so at once
// instead of waiting out its two minutes.
TEST_F(EndToEnd, AKilledFaxboardIsNoBoard) {
  Process* board = StartBoard({});
  ASSERT_TRUE(board);
  board->Signal(SIGKILL);
  board->Wait();
  auto started = std::chrono::steady_clock::now();
  auto run = Faxcmd({"5552", "letter.txt"});
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.out, "Fax board could not be located\r\n");
  EXPECT_EQ(run.status, faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_LT(took, std::chrono::seconds(30));  // not the poll limit
  std::ifstream log(dir_ + "/faxcmd.log");
  std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("is faxboard running?"), std::string::npos) << said;
}

// The board goes while faxcmd waits for it to dial, killed or cut off from
// its image: the wait ends within about a second with the usual failure
// message, and faxcmd ends as it always does, never by a signal.
TEST_F(EndToEnd, ABoardThatGoesInTheMiddleOfAnExchangeEndsTheRunAtOnce) {
  struct Case {
    const char* name;
    bool kill_board;  // else the image is cut short under both sides
  };
  int n = 0;
  for (const Case& c : {Case{"faxboard_killed", true}, Case{"image_truncated", false}}) {
    SCOPED_TRACE(c.name);
    std::string image = "memory" + std::to_string(++n);
    std::string log = "board" + std::to_string(n) + ".log";
    Process board_process(Process::Setup{
        {FAXBOARD_PATH, "--memory", dir_ + "/" + image, "--outbox", dir_ + "/outbox",
         "--dial-seconds", "60"}, {}, dir_, dir_ + "/" + log});
    ASSERT_EQ(board_process.ReadLine(60000).rfind("ready ", 0), 0u);
    WriteFile("letter.txt", Noise(5000, 9));
    auto faxcmd = StartFaxcmd({"5552", "letter.txt"}, image);
    auto board_log = [&] {
      std::ifstream in(dir_ + "/" + log);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_TRUE(ReportShows(board_log, "dialling \"5552\""));
    auto gone = std::chrono::steady_clock::now();
    if (c.kill_board) {
      board_process.Signal(SIGKILL);
    } else {
      ASSERT_EQ(truncate((dir_ + "/" + image).c_str(), 4096), 0);
    }
    std::string out = faxcmd->ReadAll();
    int status = faxcmd->Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(30));  // not the poll limit
    EXPECT_EQ(out, ResetTrace() + Trace("xmit init", "init") + "Dialing Error\r\n");
    EXPECT_EQ(status, faxcmd::FAXCMD_EXIT_STATUS);
    board_process.Signal(SIGKILL);
    board_process.Wait();
  }
}

// The two tests below wait out faxcmd's own bound of 65,536 polls, with
// idle counts short enough that it takes seconds.
TEST_F(EndToEnd, ABoardThatGoesSilentInTheMiddleOfASend) {
  ShortIdleCounts();
  ASSERT_TRUE(StartBoard({"--silent-after", "1"}));
  WriteFile("letter.txt", Noise(5000, 5));
  auto run = Faxcmd({"5552", "letter.txt"});
  // The timed-out wait names 0xFF, the low byte of its -1.
  EXPECT_EQ(run.out, ResetTrace() + Trace("xmit init", "board ack") + Trace("pc ack", "load data") +
                         Trace("pc ack", "load data") + Trace("pc ack", "init") + "Load Error\r\n");
}

TEST_F(EndToEnd, AnUnansweredInitEndsTheRun) {
  ShortIdleCounts();
  ASSERT_TRUE(StartBoard({"--init-answer", "none"}));
  auto run = Faxcmd({"5552", "letter.txt"});
  EXPECT_EQ(run.out, Trace("init", "init") + "Fax Board returned error on init\r\n");
}

}  // namespace
}  // namespace qxfax::test
