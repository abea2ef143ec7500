/*
 * Claims the line that tests of the board against other fax software run on, and reads the text
 * records left of its calls. SetUp takes a pair of ports into line_; StartModem gives iaxmodem the
 * one and points it at the other. After a call, WaitForRecord polls until the record is complete,
 * and ResultOfRecord and PrintCall then pick lines out of its text.
 */
#include "tests/interop/faxboard_interop.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "board/results.h"
#include "emulator/t30_result.h"
#include "t30/completion.h"

namespace qxfax::test {

void FaxboardInterop::SetUp() {
  EndToEnd::SetUp();
  std::string error;
  auto line = ClaimModemLine(dir_, error);
  ASSERT_TRUE(line) << error;
  line_ = std::move(*line);
}

void FaxboardInterop::TearDown() {
  // The far end goes before the board, so that nothing still calls it.
  efax_.Stop();
  modem_.Stop();
  EndToEnd::TearDown();
}

std::string FaxboardInterop::StartModem() {
  return StartIaxModem(modem_, dir_, ModemName(line_), line_.modem_port(), line_.our_port());
}

void FaxboardInterop::CopyTestFax() {
  std::string path = std::string(EXAMPLES_DIR) + "/testfax.doc";
  std::ifstream in(path, std::ios::binary);
  // A failed ASSERT returns from this function only, so a caller that needs the document has to
  // check for the failure itself.
  ASSERT_TRUE(in) << path;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteFile("testfax.doc", bytes);
}

std::vector<Bitmap> FaxboardInterop::WritePatternPages(unsigned number) {
  constexpr unsigned PAGE_ROWS = 600;
  std::vector<Bitmap> pages = {PatternPage(number, PAGE_ROWS), PatternPage(number + 1, PAGE_ROWS)};
  std::string error;
  EXPECT_TRUE(WriteTiff(dir_ + "/p1.tif", {pages[0]}, error)) << error;
  EXPECT_TRUE(WriteTiff(dir_ + "/p2.tif", {pages[1]}, error)) << error;
  return pages;
}

std::string FaxboardInterop::WaitForRecord(const std::string& name) {
  std::string record;
  bool whole = WaitFor([&] {
    record = Text(name);
    // The file is read afresh on each try, so a record still being written is seen in part and
    // read again until its "ended: " line is there.
    return record.find("\nended: ") != std::string::npos;
  }, CALL_LIMIT_S);
  EXPECT_TRUE(whole) << name << " has no end:\n" << record << BoardLog();
  return record;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // done() is tried before the clock is looked at, so it runs at least once even with zero
  // seconds.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string LastLine(const std::string& out) {
  // Steps over the closing CR LF to find the line feed before it. For "a\r\nOk\r\n", 7 characters,
  // end is 5, the search back from 4 finds index 2, and "Ok\r\n" is returned, ending included.
  std::size_t end = out.size() >= 2 ? out.size() - 2 : 0;
  std::size_t start = out.rfind('\n', end > 0 ? end - 1 : 0);
  return out.substr(start == std::string::npos ? 0 : start + 1);
}

std::string Message(uint8_t result) {
  const char* text = board::CodeName(result, board::ResultMessages);
  if (text == nullptr) return "(no message for " + std::to_string(result) + ")";
  std::string message(text);
  // The message ends at its first '$'; without one, find gives npos and the whole text stays.
  return message.substr(0, message.find('$'));
}

std::optional<uint8_t> ResultOfRecord(const std::string& record, t30::Role role) {
  std::size_t at = record.find("\ncall: ");
  if (at == std::string::npos) return std::nullopt;
  // Seven is the length of "\ncall: ", line feed included; the name then runs to the next space or
  // line end.
  at += 7;
  std::string name = record.substr(at, record.find_first_of(" \n", at) - at);
  for (auto code : t30::AllCompletions) {
    if (name == t30::CompletionName(code)) return emulator::T30Result(code, role);
  }
  return std::nullopt;
}

void PrintCall(const char* what, const std::string& record) {
  std::istringstream lines(record);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("modem: ", 0) == 0 || line.rfind("ecm: ", 0) == 0 ||
        line.rfind("compression: ", 0) == 0 || line.rfind("call: ", 0) == 0 ||
        line.rfind("far id: ", 0) == 0 || line.rfind("result: ", 0) == 0) {
      std::printf("%s: %s\n", what, line.c_str());
    }
  }
}

}  // namespace qxfax::test
