// The built faxcmd against the built faxboard: standard output byte for
// byte, and the files on both sides.
#include <gtest/gtest.h>

#include "end_to_end.h"

namespace qxfax::test {
namespace {

constexpr int FAXCMD_STATUS = 36;  // faxcmd's status on every path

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
    EXPECT_EQ(run.status, FAXCMD_STATUS);
    EXPECT_EQ(ReadFile("out" + std::to_string(length) + "/fax-0001.bin"), document);
  }
}

TEST_F(EndToEnd, EachFailedCallEndsWithItsMessage) {
  struct Case {
    std::vector<std::string> board;
    std::size_t length;
    std::string tail;  // the trace after the reset, and the final message
  };
  const std::string dialled = Line("xmit init", "board ack") + Line("pc ack", "load data");
  const Case kCases[] = {
      {{"--dial-fault", "no-dial-tone"}, 100, Line("xmit init", "error") + "Dialing Error\r\n"},
      {{"--dial-fault", "no-carrier"}, 100, Line("xmit init", "error") + "Dialing Error\r\n"},
      {{"--dial-fault", "busy"}, 100, Line("xmit init", "error") + "Dialing Error\r\n"},
      // Cut while a full block is handed over: the send routine's own code.
      {{"--cut-after", "1"}, 5000,
       dialled + Line("pc ack", "load data") + Line("pc ack", "error") + "Load Error\r\n"},
      // Cut at the last block: the board's result.
      {{"--cut-after", "1"}, 3000,
       dialled + Line("pc ack", "load data") + Line("eot", "error") + "Phase D error\r\n"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.board[0] + " " + c.board[1]);
    std::string image = "memory" + std::to_string(++n);
    ASSERT_TRUE(StartBoard(c.board, image));
    WriteFile("letter.txt", Noise(c.length, 1));
    auto run = Faxcmd({"5552", "letter.txt"}, "", image);
    EXPECT_EQ(run.out, StartTrace() + c.tail);
  }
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
    EXPECT_EQ(run.out, Line("init", c.name) + "Fax Board returned error on init\r\n") << c.fault;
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
  EXPECT_EQ(run.out, StartTrace() + Line("pc ack", "load data") + Line("pc ack", "error") +
                         "Phase D error\r\n");
  // The block that came before the cut stays in the file.
  call.resize(1960);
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
  EXPECT_EQ(run.out, StartTrace() + "Receive Cancelled\r\n");
  EXPECT_FALSE(Exists("drive/fax/receive.1"));
}

TEST_F(EndToEnd, APeerBoardTakesTheFaxAcross) {
  MakeDrive("drive-b");
  ASSERT_TRUE(StartBoard({"--number", "5551"}, "memory-a"));
  ASSERT_TRUE(StartBoard({"--number", "5552", "--station-id", "BOARD B"}, "memory-b"));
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
  EXPECT_EQ(run.out, StartTrace() + Line("xmit init", "error") + "Dialing Error\r\n");
}

// The two tests below wait out faxcmd's own bound of 65,536 polls, with
// idle counts short enough that it takes seconds.
TEST_F(EndToEnd, ABoardThatGoesSilentInTheMiddleOfASend) {
  ShortIdleCounts();
  ASSERT_TRUE(StartBoard({"--silent-after", "1"}));
  WriteFile("letter.txt", Noise(5000, 5));
  auto run = Faxcmd({"5552", "letter.txt"});
  // The timed-out wait names 0xFF, the low byte of its -1.
  EXPECT_EQ(run.out, StartTrace() + Line("xmit init", "board ack") + Line("pc ack", "load data") +
                         Line("pc ack", "load data") + Line("pc ack", "init") + "Load Error\r\n");
}

TEST_F(EndToEnd, AnUnansweredInitEndsTheRun) {
  ShortIdleCounts();
  ASSERT_TRUE(StartBoard({"--init-answer", "none"}));
  auto run = Faxcmd({"5552", "letter.txt"});
  EXPECT_EQ(run.out, Line("init", "init") + "Fax Board returned error on init\r\n");
}

}  // namespace
}  // namespace qxfax::test
