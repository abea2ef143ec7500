// faxcmd.com in DOSBox against boardtsr.com, beside the Linux faxcmd
// against faxboard with the same faults and the same call: standard output
// byte for byte, the files on both sides, and the exit status.
#include <gtest/gtest.h>

#include <sstream>

#include "board/mailbox.h"
#include "faxcmd/faxcmd.h"
#include "tests/dos/dos_fixture.h"

namespace qxfax::test {
namespace {

constexpr const char* DOCUMENT = "LETTER.TXT";
constexpr unsigned DOCUMENT_SEED = 5;
constexpr unsigned CALL_SEED = 11;

struct FaxcmdCase {
  const char* name;
  bool board;                         // false: no board at all
  std::vector<std::string> faxboard;  // faults, as faxboard takes them
  std::string boardtsr;               // the same faults, as boardtsr.com takes them
  std::string tail;                   // faxcmd's arguments, the same on both sides
  std::size_t document;               // bytes of LETTER.TXT
  std::vector<std::size_t> call;      // the call offered: one stretch a file
  std::vector<std::size_t> received;  // what \FAX\RECEIVE.n then holds
  std::string trace;                  // what both print
  std::string phases;                 // the phases boardtsr went through, by name, READY left out
  bool esc = false;                   // Esc pressed (boardtsr hands it over as the program asks)
};

// Names the case in failure messages, not its bytes.
void PrintTo(const FaxcmdCase& c, std::ostream* out) { *out << c.name; }

std::string Dialled() { return ResetTrace() + Trace("xmit init", "board ack") + Trace("pc ack", "load data"); }

const FaxcmdCase kCases[] = {
    {"NoBoard", false, {}, "", "5552 LETTER.TXT", 100, {}, {},
     "Fax board could not be located\r\n", ""},
    {"SendsAFileOfTwoFullBlocksAndAShortOne", true, {}, "", "5552 LETTER.TXT", 5000, {}, {},
     SendTrace(5000), "RESET DIALLING SENDING DONE"},
    {"ReceivesTwoStretchesIntoTwoFiles", true, {}, "", "r", 0, {3000, 2500}, {3000, 2500},
     ReceiveTrace({3000, 2500}), "RESET OFFERING RECEIVING RECEIVED DONE"},
    {"ABadResetEndsTheRun", true, {"--init-answer", "bad-ram"}, "/INIT:bad-ram", "5552 LETTER.TXT",
     100, {}, {}, Trace("init", "bad ram") + "Fax Board returned error on init\r\n", ""},
    {"ADiallingFaultEndsTheCall", true, {"--dial-fault", "busy"}, "/DIAL:busy", "5552 LETTER.TXT",
     100, {}, {}, ResetTrace() + Trace("xmit init", "error") + "Dialing Error\r\n",
     "RESET FAILED"},
    {"ACutSendEndsWithLoadError", true, {"--cut-after", "1"}, "/CUT:1", "5552 LETTER.TXT", 5000,
     {}, {}, Dialled() + Trace("pc ack", "load data") + Trace("pc ack", "error") + "Load Error\r\n",
     "RESET DIALLING SENDING FAILED"},
    {"ACutReceptionKeepsTheBlockThatCame", true, {"--cut-after", "1"}, "/CUT:1", "R", 0, {5000},
     {board::DATA_BUFFER_LENGTH}, ResetTrace() + Trace("pc ack", "load data") + Trace("pc ack", "error") +
                 "Phase D error\r\n",
     "RESET OFFERING RECEIVING FAILED"},
    {"EscEndsTheWaitForACall", true, {}, "/KEYS:esc", "r", 0, {}, {},
     ResetTrace() + "Receive Cancelled\r\n", "RESET", true},
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The phases line of a board record, READY left out: READY comes with IDLE,
// which is never answered, so whether the board saw IDLE before the
// program's next code depends on where the timer tick fell.
std::string PhasesWithoutReady(const std::string& record) {
  const std::string mark = "phases:";
  std::size_t start = record.find(mark);
  if (start == std::string::npos) return "(no phases line)";
  std::size_t end = record.find("\r\n", start);
  std::string names = record.substr(start + mark.size(), end - start - mark.size());
  std::string kept;
  for (const std::string& name : Words(names)) {
    if (name != "READY") kept += (kept.empty() ? "" : " ") + name;
  }
  return kept;
}

std::vector<uint8_t> Stretch(const FaxcmdCase& c, std::size_t i) {
  return Noise(c.call[i], CALL_SEED + static_cast<unsigned>(i));
}

class FaxcmdOnDos : public DosEndToEnd, public ::testing::WithParamInterface<FaxcmdCase> {};

TEST_P(FaxcmdOnDos, PrintsAndStoresWhatLinuxFaxcmdDoes) {
  const FaxcmdCase& c = GetParam();
  auto document = Noise(c.document, DOCUMENT_SEED);
  WriteFile(DOCUMENT, document);
  WriteFile(std::string(DRIVE) + "/" + DOCUMENT, document);
  std::vector<std::string> faxboard = c.faxboard;
  std::string boardtsr = c.boardtsr;
  faxboard.insert(faxboard.end(), {"--outbox", dir_ + "/outbox"});
  if (!c.call.empty()) faxboard.push_back("--incoming");
  for (std::size_t i = 0; i < c.call.size(); ++i) {
    std::string name = "S" + std::to_string(i + 1) + ".BIN";
    WriteFile(name, Stretch(c, i));
    WriteFile(std::string(DRIVE) + "/" + name, Stretch(c, i));
    faxboard.push_back(dir_ + "/" + name);
    boardtsr += " /CALL:" + name;
  }

  // Linux: faxcmd against faxboard.
  if (c.board) {
    ASSERT_TRUE(StartBoard(faxboard));
  }
  auto on_linux = Faxcmd(Words(c.tail), c.esc ? "\x1b" : "");
  EXPECT_EQ(on_linux.out, c.trace);
  EXPECT_EQ(on_linux.status, faxcmd::FAXCMD_EXIT_STATUS);

  // DOS: faxcmd.com against boardtsr.com. No blank before ">": DOS would
  // leave it in the command tail, at the end of the file name.
  std::vector<std::string> lines;
  if (c.board) lines.push_back("BOARDTSR.COM " + boardtsr + ">INSTALL.TXT");
  lines.push_back("FAXCMD.COM " + c.tail + ">OUT.TXT");
  auto status_lines = ExitStatusInto("STATUS.TXT");
  lines.insert(lines.end(), status_lines.begin(), status_lines.end());
  if (c.board) lines.push_back("BOARDTSR.COM /U>REMOVE.TXT");
  ASSERT_TRUE(Dos(lines));
  if (c.board) {
    EXPECT_EQ(DriveText("INSTALL.TXT"), "boardtsr: the board answers at segment d000\r\n");
    EXPECT_NE(DriveText("REMOVE.TXT").find("boardtsr: the board is removed\r\n"), std::string::npos)
        << DriveText("REMOVE.TXT");
    // Every change of phase is recorded, in the names faxboard's board has.
    EXPECT_EQ(PhasesWithoutReady(DriveText("BOARD.TXT")), c.phases) << DriveText("BOARD.TXT");
  }
  EXPECT_EQ(DriveText("OUT.TXT"), on_linux.out);
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS.TXT")), faxcmd::FAXCMD_EXIT_STATUS);

  // What the boards were sent: all of the document, only where the send went through.
  bool sent = c.trace.ends_with("Transmit Ok\r\n");
  EXPECT_EQ(Exists("outbox/fax-0001.bin") && ReadFile("outbox/fax-0001.bin") == document, sent);
  EXPECT_EQ(Exists(std::string(DRIVE) + "/FAX1.BIN") && ReadFile(std::string(DRIVE) + "/FAX1.BIN") == document,
            sent);
  // What the programs stored: one file a stretch, on both sides alike.
  for (std::size_t i = 0; i < c.received.size(); ++i) {
    auto expected = Stretch(c, i);
    expected.resize(c.received[i]);
    std::string name = "FAX/RECEIVE." + std::to_string(i + 1);
    EXPECT_EQ(ReadFile("drive/fax/receive." + std::to_string(i + 1)), expected) << name;
    EXPECT_EQ(ReadFile(std::string(DRIVE) + "/" + name), expected) << name;
  }
  EXPECT_FALSE(Exists(std::string(DRIVE) + "/FAX/RECEIVE." + std::to_string(c.received.size() + 1)));
}

INSTANTIATE_TEST_SUITE_P(Exchanges, FaxcmdOnDos, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qxfax::test
