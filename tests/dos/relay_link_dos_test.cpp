// relay.com's link cut in the middle of a send, as a cable pulled out:
// faxcmd.com ends as the Linux faxcmd does against a board that stops
// answering there, faxboard records the call as failed, and once the link
// is back the relay installs again and the next send goes through. DOSBox
// runs on its dynamic core: faxcmd.com's poll limit (65536 polls, an idle
// count after each) takes minutes on the interpreter.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "board/results.h"
#include "tests/dos/relay_fixture.h"
#include "tests/dos/relay_link_proxy.h"

namespace qxfax::test {
namespace {

// The cut comes inside the second block: armed once faxboard has asked for
// it (its second LOAD_DATA), half a block's UPDATE later. A count from the
// install instead would fall anywhere: a loaded machine repeats HELLOs,
// and each brings a snapshot of the whole window.
constexpr std::size_t CUT_INSIDE_BLOCK = 1000;
constexpr std::size_t BLOCKS_BEFORE_CUT = 2;
constexpr const char* BLOCK_ASKED = "answered LOAD_DATA";

// Returns how often text holds what.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}
// DOSBox's time for the whole run: faxcmd.com waiting out its poll limit
// (80 s on the dynamic core of an idle machine), then the second send.
constexpr int POLL_LIMIT_SECONDS = 280;

// Returns the number after "name: " in a record, or -1.
long RecordNumber(const std::string& record, const std::string& name) {
  auto at = record.find("\n" + name + ": ");
  return at == std::string::npos ? -1 : std::stol(record.substr(at + name.size() + 3));
}

// Returns how faxboard's record names a result: its code and message.
std::string ResultText(uint8_t result) {
  char code[8];
  std::snprintf(code, sizeof code, "0x%02x", result);
  std::string message = board::CodeName(result, board::ResultMessages);
  return code + (" " + message.substr(0, message.find_first_of("\r$")));
}

// Returns the record's result line, without "result: ".
std::string RecordResult(const std::string& record) {
  auto at = record.find("\nresult: ");
  if (at == std::string::npos) return "(no result)";
  at += 9;
  return record.substr(at, record.find('\n', at) - at);
}

TEST_F(RelayOnDos, ACutLinkFailsTheSendAndTheLinkBackSendsAgain) {
  std::ifstream example(std::string(EXAMPLES_DIR) + "/testfax.doc", std::ios::binary);
  std::vector<uint8_t> document{std::istreambuf_iterator<char>(example), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(document.empty());
  WriteFile("TESTFAX.DOC", document);
  WriteFile(std::string(DRIVE) + "/TESTFAX.DOC", document);

  LinkProxy proxy(port_);
  ASSERT_GT(proxy.Port(), 0);
  StartRelayedBoard({}, proxy.Port());

  // The link comes back once the first relay is gone, so that the cut
  // send meets only silence, never a board come up afresh.
  std::atomic<bool> done{false};
  std::atomic<bool> cut_before_removal{false};
  std::thread mender([&] {
    while (!done.load() && Count(RelayedLog(), BLOCK_ASKED) < BLOCKS_BEFORE_CUT) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    proxy.CutAfter(CUT_INSIDE_BLOCK);
    while (!done.load() && !std::filesystem::exists(OnDrive("REMOVE1.TXT"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    cut_before_removal = proxy.Cut();
    proxy.Reconnect();
  });
  std::vector<std::string> lines = {"RELAY.COM /WAIT:60>INSTALL1.TXT",
                                    "FAXCMD.COM 5551234 TESTFAX.DOC>OUT1.TXT"};
  auto status = ExitStatusInto("STATUS1.TXT");
  lines.insert(lines.end(), status.begin(), status.end());
  lines.insert(lines.end(), {"RELAY.COM /U>REMOVE1.TXT", "RELAY.COM /WAIT:60>INSTALL2.TXT",
                             "FAXCMD.COM 5551234 TESTFAX.DOC>OUT2.TXT"});
  status = ExitStatusInto("STATUS2.TXT");
  lines.insert(lines.end(), status.begin(), status.end());
  lines.push_back("RELAY.COM /U>REMOVE2.TXT");
  bool finished = DosOnTheLink(lines, POLL_LIMIT_SECONDS, "dynamic");
  done = true;
  mender.join();
  ASSERT_TRUE(finished) << last_.log << RelayedLog();
  EXPECT_TRUE(cut_before_removal) << "bytes from DOSBox: " << proxy.FromDosbox();

  std::string cut_record = RelayedRecord();
  long blocks = RecordNumber(cut_record, "blocks");
  ASSERT_GT(blocks, 0) << cut_record << "\nfaxboard's log:\n" << RelayedLog() << "\nINSTALL1.TXT:\n"
                        << DriveText("INSTALL1.TXT") << "\nOUT1.TXT:\n" << DriveText("OUT1.TXT");
  EXPECT_EQ(RecordResult(cut_record),
            ResultText(board::RESULT_PHASE_D) + " (the board was switched off)");

  // faxcmd on Linux against a board that stops answering where the link
  // went, and against one that takes the whole send.
  ShortIdleCounts();
  ASSERT_TRUE(StartBoard({"--silent-after", std::to_string(blocks)}, "memory-silent"));
  auto silent = Faxcmd({"5551234", "TESTFAX.DOC"}, "", "memory-silent");
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/outbox"}));
  auto whole = Faxcmd({"5551234", "TESTFAX.DOC"});
  ASSERT_TRUE(whole.out.ends_with("Transmit Ok\r\n")) << whole.out;

  EXPECT_EQ(DriveText("INSTALL1.TXT"), RELAY_INSTALLED);
  EXPECT_EQ(DriveText("OUT1.TXT"), silent.out);
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS1.TXT")), silent.status);
  EXPECT_EQ(DriveText("REMOVE1.TXT"), "relay: removed\r\n");
  EXPECT_EQ(DriveText("INSTALL2.TXT"), RELAY_INSTALLED);
  EXPECT_EQ(DriveText("OUT2.TXT"), whole.out);
  EXPECT_EQ(ReadExitStatus(OnDrive("STATUS2.TXT")), whole.status);
  EXPECT_EQ(DriveText("REMOVE2.TXT"), "relay: removed\r\n");
  EXPECT_EQ(ReadFile("relayed/fax-0002.bin"), document) << RelayedLog();
}

}  // namespace
}  // namespace qxfax::test
