// What the tests of faxboard's IAX2 line against other fax software share:
// the end-to-end fixture (faxboard and faxcmd built here, on a folder of
// the test's own) with iaxmodem and efax beside it, each stopped by its
// PID however the test ends, and the checks of a call's record.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "t30/settings.h"
#include "tests/e2e/end_to_end.h"
#include "tests/interop/fax_tiff.h"
#include "tests/interop/interop_fixture.h"

namespace qxfax::test {

// efax sets a band of its own for the header line above every page it
// sends (blank with -h ""), before the page's own rows.
constexpr unsigned EFAX_HEADER_ROWS = 20;
// iaxmodem takes no call for 5 s after efax resets it.
constexpr auto MODEM_SETTLE = std::chrono::seconds(7);
constexpr double CALL_LIMIT_S = 150;

class FaxboardInterop : public EndToEnd {
 protected:
  // Claims the test's ports and pty (line_) in the folder.
  void SetUp() override;
  void TearDown() override;

  // Starts iaxmodem on the test's line, calling the board's listening
  // port; returns its pty's path, empty (with a test failure) when it does
  // not start.
  std::string StartModem();
  // The board's --iax2-peer for the test's iaxmodem.
  std::string Peer() const { return "127.0.0.1:" + std::to_string(line_.modem_port()); }
  // The board's --iax2-listen: the port the test's iaxmodem calls.
  std::string Listen() const { return std::to_string(line_.our_port()); }
  // Copies the examples' test fax into the folder as testfax.doc.
  void CopyTestFax();
  // Writes two pattern pages from number on as p1.tif and p2.tif (efax
  // sends a file a page); returns them.
  std::vector<Bitmap> WritePatternPages(unsigned number);
  // Returns the file name in the folder as text.
  std::string Text(const std::string& name) { return ReadText(dir_ + "/" + name); }
  // Waits up to seconds for the record name to hold its result line;
  // returns it (what there is, with a test failure, if it never does).
  std::string WaitForRecord(const std::string& name);

  LineClaim line_;
  Child modem_;
  Child efax_;
};

// Waits up to seconds until done() holds; returns whether it did.
bool WaitFor(const std::function<bool()>& done, double seconds);
// Returns the seconds since start.
double Seconds(std::chrono::steady_clock::time_point start);
// The last line of faxcmd's output: its final message.
std::string LastLine(const std::string& out);
// faxcmd's final message for a RESULT, as it prints it.
std::string Message(uint8_t result);
// Returns the board's RESULT, for role, of the T.30 end a record's "call:"
// line names; nothing when it names none.
std::optional<uint8_t> ResultOfRecord(const std::string& record, t30::Role role);
// Prints what a record says the call agreed and how it ended, for the
// test's output.
void PrintCall(const char* what, const std::string& record);

}  // namespace qxfax::test
