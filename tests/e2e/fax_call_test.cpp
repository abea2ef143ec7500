// Two faxboards on a fax line: faxcmd on one sends, faxcmd on the other
// receives, and between them runs a real T.30 call. What arrives is the
// sender's pages dot for dot, one file a page; what fails ends with the
// RESULT a real board gives for that end of T.30.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/results.h"
#include "emulator/t30_result.h"
#include "tests/e2e/end_to_end.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

// faxcmd's final message for a RESULT, as it prints it.
std::string Message(uint8_t result) {
  const char* text = board::CodeName(result, board::ResultMessages);
  if (text == nullptr) return "(no message for " + std::to_string(result) + ")";
  std::string message(text);
  return message.substr(0, message.find('$'));
}

// The last line of faxcmd's output: its final message.
std::string LastLine(const std::string& out) {
  std::size_t end = out.size() >= 2 ? out.size() - 2 : 0;
  std::size_t start = out.rfind('\n', end > 0 ? end - 1 : 0);
  return out.substr(start == std::string::npos ? 0 : start + 1);
}

class FaxCall : public EndToEnd {
 protected:
  // Starts board A (5551) and board B (5552), each with its own outbox and
  // inbox, A with a_args and B with b_args.
  bool StartPair(std::vector<std::string> a_args, std::vector<std::string> b_args) {
    std::vector<std::string> a = {"--number", "5551", "--station-id", "BOARD A", "--outbox",
                                  dir_ + "/out-a", "--inbox", dir_ + "/in-a"};
    std::vector<std::string> b = {"--number", "5552", "--station-id", "BOARD B", "--outbox",
                                  dir_ + "/out-b", "--inbox", dir_ + "/in-b"};
    a.insert(a.end(), a_args.begin(), a_args.end());
    b.insert(b.end(), b_args.begin(), b_args.end());
    MakeDrive("drive-b");
    return StartBoard(a, "memory-a") != nullptr && StartBoard(b, "memory-b") != nullptr;
  }
  void CopyTestFax() {
    std::string path = std::string(EXAMPLES_DIR) + "/testfax.doc";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteFile("testfax.doc", bytes);
  }
  // Runs a program in the folder; returns its exit status.
  int Run(std::vector<std::string> argv) {
    Process process(Process::Setup{argv, {}, dir_, "/dev/null"});
    process.ReadAll();
    return process.Wait();
  }
  std::string Text(const std::string& name) {
    auto bytes = ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
  }
};

// Every kind of fax line carries the pages whole: what faxcmd r stores on
// B is A's outbox TIFF, one page a file, and each record names the modem,
// the pages and the far end.
TEST_F(FaxCall, TheReceivedPagesAreTheSentPages) {
  struct Case {
    const char* line;
    const char* modem;  // as both records name it
  };
  const Case kCases[] = {{"fax", "modem: V.17 14400 bit/s"}, {"t38", "modem: V.17 14400 bit/s"}};
  CopyTestFax();
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string tag = std::to_string(++n);
    std::vector<std::string> a = {"--number", "55" + tag + "1", "--station-id", "BOARD A",
                                  "--outbox", dir_ + "/out-a" + tag, "--inbox", dir_ + "/in-a" + tag,
                                  "--line", c.line};
    std::vector<std::string> b = {"--number", "55" + tag + "2", "--station-id", "BOARD B",
                                  "--outbox", dir_ + "/out-b" + tag, "--inbox", dir_ + "/in-b" + tag,
                                  "--line", c.line};
    std::string drive = "drive-b" + tag;
    MakeDrive(drive);
    ASSERT_TRUE(StartBoard(a, "memory-a" + tag));
    ASSERT_TRUE(StartBoard(b, "memory-b" + tag));
    auto receiver = StartFaxcmd({"r"}, "memory-b" + tag, drive);
    auto sent = Faxcmd({"55" + tag + "2", "testfax.doc"}, "", "memory-a" + tag);
    EXPECT_EQ(LastLine(sent.out), "Transmit Ok\r\n");
    EXPECT_EQ(LastLine(receiver->ReadAll()), "Receive Ok\r\n");

    auto pages = ReadTiffPages(dir_ + "/out-a" + tag + "/fax-0001.tif");
    ASSERT_GT(pages.size(), 1u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::string name = drive + "/fax/receive." + std::to_string(p + 1);
      auto got = ReadTiffPages(dir_ + "/" + name);
      ASSERT_EQ(got.size(), 1u) << name;
      EXPECT_EQ(got[0].width, pages[p].width) << name;
      EXPECT_EQ(got[0].rows, pages[p].rows) << name;
      EXPECT_TRUE(got[0].bits == pages[p].bits) << name << " differs from page " << p + 1;
      EXPECT_EQ(Run({TIFFINFO_PROGRAM, name}), 0) << name;
      EXPECT_EQ(Run({TIFF2PDF_PROGRAM, "-o", name + ".pdf", name}), 0) << name;
    }
    EXPECT_FALSE(Exists(drive + "/fax/receive." + std::to_string(pages.size() + 1)));

    std::string count = std::to_string(pages.size());
    std::string sent_record = Text("out-a" + tag + "/fax-0001.txt");
    EXPECT_NE(sent_record.find(c.modem), std::string::npos) << sent_record;
    EXPECT_NE(sent_record.find("far id: \"BOARD B\""), std::string::npos) << sent_record;
    EXPECT_NE(sent_record.find("page " + count + ": "), std::string::npos) << sent_record;
    EXPECT_NE(sent_record.find("result: 0x00 Transmit Ok"), std::string::npos) << sent_record;
    std::string got_record = Text("in-b" + tag + "/call-0001.txt");
    EXPECT_NE(got_record.find(c.modem), std::string::npos) << got_record;
    EXPECT_NE(got_record.find("far id: \"BOARD A\""), std::string::npos) << got_record;
    EXPECT_NE(got_record.find("pages: " + count + "\n"), std::string::npos) << got_record;
    EXPECT_NE(got_record.find("result: 0x8a Recieve Ok"), std::string::npos) << got_record;
    // What was received is the user's mail: for nobody else to read.
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/in-b" + tag).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dir_ + "/in-b" + tag + "/call-0001/page-001.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// A line that goes wrong, or a far end that cannot take the fax, ends the
// send with the RESULT the board's table gives for how T.30 ended.
TEST_F(FaxCall, EachBadLineEndsWithItsResult) {
  ShortIdleCounts();
  struct Case {
    const char* what;
    std::vector<std::string> a, b;
    t30::Completion code;  // how the caller's T.30 ends
  };
  const Case kCases[] = {
      {"the line cut in page 2", {"--cut-line-after", "25"}, {}, t30::Completion::TX_PHDDEAD},
      {"the line cut before the answer", {"--cut-line-after", "3"}, {}, t30::Completion::T0_EXPIRED},
      // The answers come 200 ms late in lockstep: with this seed the
      // answerer's replies to DCS are the frames lost.
      {"5 % of frames lost", {"--drop-frames", "0.05"}, {}, t30::Completion::TX_PHBDEAD},
      {"a far end without fine", {}, {"--no-fine"}, t30::Completion::NORESSUPPORT},
      {"a noise burst, with ECM", {"--line-noise", "-15@20-40"}, {}, t30::Completion::OK},
      {"a V.27ter-only far end", {}, {"--modems", "v27ter"}, t30::Completion::OK},
  };
  CopyTestFax();
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string tag = std::to_string(++n);
    std::vector<std::string> a = {"--number", "56" + tag + "1", "--outbox", dir_ + "/oa" + tag};
    std::vector<std::string> b = {"--number", "56" + tag + "2", "--outbox", dir_ + "/ob" + tag};
    a.insert(a.end(), c.a.begin(), c.a.end());
    b.insert(b.end(), c.b.begin(), c.b.end());
    ASSERT_TRUE(StartBoard(a, "ma" + tag));
    ASSERT_TRUE(StartBoard(b, "mb" + tag));
    auto sent = Faxcmd({"56" + tag + "2", "testfax.doc"}, "", "ma" + tag);
    auto result = emulator::T30Result(c.code, t30::Role::CALLER);
    ASSERT_TRUE(result);
    EXPECT_EQ(LastLine(sent.out), Message(*result));
    std::string record = Text("oa" + tag + "/fax-0001.txt");
    EXPECT_NE(record.find(std::string("call: ") + t30::CompletionName(c.code) + " ("),
              std::string::npos) << record;
  }
}

// The call's audio is the fax itself, kept for the user alone however the
// umask stands; the report names the far end as it named itself.
TEST_F(FaxCall, TheCallsWavIsPrivateAndTheReportTrimsTheFarEndsName) {
  mode_t before = umask(022);
  ASSERT_TRUE(StartPair({"--wav", dir_}, {}));
  umask(before);
  CopyTestFax();
  auto receiver = StartFaxcmd({"r"}, "memory-b", "drive-b");
  auto sent = Faxcmd({"5552", "testfax.doc"}, "", "memory-a");
  EXPECT_EQ(LastLine(sent.out), "Transmit Ok\r\n");
  EXPECT_EQ(LastLine(receiver->ReadAll()), "Receive Ok\r\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/fax-0001.wav").c_str(), &st), 0) << BoardLog();
  EXPECT_GT(st.st_size, 44);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string log = BoardLog();
  EXPECT_NE(log.find("answered peer \"BOARD A\" ("), std::string::npos) << log;
}

// A call whose line goes dead stalls: the watchdog ends it at its bound,
// and the send ends with the result of a dropped call.
TEST_F(FaxCall, AStalledCallEndsAtItsBound) {
  ShortIdleCounts();
  CopyTestFax();
  ASSERT_TRUE(StartPair({"--drop-frames", "1", "--max-call-seconds", "20"}, {}));
  auto sent = Faxcmd({"5552", "testfax.doc"}, "", "memory-a");
  auto result = emulator::T30Result(t30::Completion::CALLDROPPED, t30::Role::CALLER);
  ASSERT_TRUE(result);
  EXPECT_EQ(LastLine(sent.out), Message(*result));
  std::string record = Text("out-a/fax-0001.txt");
  EXPECT_NE(record.find("20.0 s of line; ended by the watchdog"), std::string::npos) << record;
}

// A call cut in its second page leaves the first page with the receiving
// program, and no file for the page that never came: the reception ends
// with the answerer's RESULT, not with an EOP before it.
TEST_F(FaxCall, AFailedReceptionKeepsThePagesThatCame) {
  ShortIdleCounts();
  CopyTestFax();
  ASSERT_TRUE(StartPair({"--cut-line-after", "25"}, {}));
  auto receiver = StartFaxcmd({"r"}, "memory-b", "drive-b");
  auto sent = Faxcmd({"5552", "testfax.doc"}, "", "memory-a");
  std::string got = receiver->ReadAll();
  std::string record = Text("in-b/call-0001.txt");
  std::size_t at = record.find("call: ");
  ASSERT_NE(at, std::string::npos) << record;
  std::string name = record.substr(at + 6, record.find(' ', at + 6) - at - 6);
  std::optional<uint8_t> result;
  for (auto code : t30::AllCompletions) {
    if (name == t30::CompletionName(code)) result = emulator::T30Result(code, t30::Role::ANSWERER);
  }
  ASSERT_TRUE(result) << record;
  EXPECT_NE(*result, board::RESULT_RECEIVE_OK);
  EXPECT_EQ(LastLine(got), Message(*result)) << got;
  EXPECT_NE(record.find("pages: 1\n"), std::string::npos) << record;
  EXPECT_FALSE(Exists("drive-b/fax/receive.2"));
  auto first = ReadTiffPages(dir_ + "/drive-b/fax/receive.1");
  auto sent_pages = ReadTiffPages(dir_ + "/out-a/fax-0001.tif");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_FALSE(sent_pages.empty());
  EXPECT_TRUE(first[0].bits == sent_pages[0].bits);
}

// A long fax on a line at a telephone line's pace goes out as faxcmd hands
// it over: the call starts before the last block, faxcmd's blocks wait
// while pages wait for the line, the pages completed meanwhile go as one
// more document, not one each, and the pages that arrive are the outbox's,
// filed without a total.
TEST_F(FaxCall, ALongFaxAtATelephonesPaceGoesOutAsItComes) {
  constexpr unsigned PAGES = 7;
  // A block of text a page, as a letter has, but mostly blanks, which the
  // line carries fast.
  std::string text;
  for (unsigned page = 1; page <= PAGES; ++page) {
    for (unsigned line = 0; line < 24; ++line) {
      std::string words = "page " + std::to_string(page) + " line " + std::to_string(line);
      text += words + std::string(78 - words.size(), ' ') + "\r\n";
    }
    if (page < PAGES) text += "\f";
  }
  WriteFile("long.doc", std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(StartPair({"--pace", "realtime"}, {"--pace", "realtime"}));
  auto receiver = StartFaxcmd({"r"}, "memory-b", "drive-b");
  auto sent = Faxcmd({"5552", "long.doc"}, "", "memory-a");
  EXPECT_EQ(LastLine(sent.out), "Transmit Ok\r\n") << BoardLog();
  EXPECT_EQ(LastLine(receiver->ReadAll()), "Receive Ok\r\n");

  auto pages = ReadTiffPages(dir_ + "/out-a/fax-0001.tif");
  ASSERT_EQ(pages.size(), PAGES);
  for (unsigned p = 0; p < PAGES; ++p) {
    std::string name = "drive-b/fax/receive." + std::to_string(p + 1);
    auto got = ReadTiffPages(dir_ + "/" + name);
    ASSERT_EQ(got.size(), 1u) << name;
    EXPECT_TRUE(got[0].bits == pages[p].bits) << name << " differs from page " << p + 1;
    EXPECT_EQ(pages[p].page_count, 0u) << "page " << p + 1 << " is filed without a total";
  }
  EXPECT_FALSE(Exists("drive-b/fax/receive." + std::to_string(PAGES + 1)));
  std::string log = BoardLog();
  std::size_t early = log.find("fax-0001 fills more than 2 pages: it goes out as it comes");
  ASSERT_NE(early, std::string::npos) << log;
  EXPECT_LT(early, log.find("took EOT")) << "the call started before the last block";
  // The pages ahead of the line hold faxcmd's blocks: its EOT comes only
  // once the line has taken a page, not at once.
  EXPECT_LT(log.find("page 1 sent: "), log.find("took EOT")) << log;
  std::string record = Text("out-a/fax-0001.txt");
  EXPECT_NE(record.find("page " + std::to_string(PAGES) + ": "), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x00 Transmit Ok"), std::string::npos) << record;
  // Each document has a phase B, in which the caller hears the far end.
  std::size_t documents = 0;
  for (std::size_t at = 0; (at = log.find("calls itself \"BOARD B\"", at)) != std::string::npos; ++at) {
    ++documents;
  }
  EXPECT_GE(documents, 2u);
  EXPECT_LT(documents, PAGES - 1) << log;
  // Nothing of the stretches the call was given is left.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/out-a")) {
    EXPECT_EQ(entry.path().filename().string().find(".stretch-"), std::string::npos) << entry.path();
  }
}

// Boards on different kinds of line do not talk: the caller hears no fax.
TEST_F(FaxCall, ABoardOnAnotherKindOfLineRefusesTheCall) {
  CopyTestFax();
  ASSERT_TRUE(StartPair({"--line", "t38"}, {}));
  auto sent = Faxcmd({"5552", "testfax.doc"}, "", "memory-a");
  EXPECT_EQ(LastLine(sent.out), "Dialing Error\r\n");
  EXPECT_NE(BoardLog().find("line; this board's is fax audio: refused"), std::string::npos);
}

}  // namespace
}  // namespace qxfax::test
