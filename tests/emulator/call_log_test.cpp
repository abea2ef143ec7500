// What an end of a fax call tells: the report line of each event T.30
// gives, and the record's lines once the call is over.
#include "emulator/call_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxfax::test {
namespace {

using emulator::CallLog;

// Fixes every setting but the identifier, so each case that trains expects the same "V.17 14400
// bit/s, ECM, T.6, fine" and can differ only in how the far end's name is written.
t30::PhaseB Agreed(std::string far_ident) {
  t30::PhaseB agreed;
  agreed.far_ident = std::move(far_ident);
  agreed.modem = t30::Modem::V17;
  agreed.bit_rate = 14400;
  agreed.ecm = true;
  agreed.compression = t30::Compression::T6;
  agreed.resolution = t30::Resolution::FINE;
  return agreed;
}

// Derives bytes and bad_rows from the page number so that no two pages read alike: page 2 gives
// 31002 bytes and 1 bad row, and a swapped or repeated page would show. The number must be at
// least 1, since number - 1 is unsigned and would wrap at 0.
t30::PageReport Page(unsigned number, double seconds) {
  t30::PageReport page;
  page.number = number;
  page.rows = 2200;
  page.width = 1728;
  page.bytes = 31000 + number;
  page.bad_rows = number - 1;
  page.line_seconds = seconds;
  return page;
}

// Leaves watchdog and short_pages at their defaults; a case that needs one sets it on the returned
// value, which adds the tail after the semicolon in the expected line.
t30::CallEnd End(t30::Completion code, unsigned pages, double seconds) {
  t30::CallEnd end;
  end.code = code;
  end.pages = pages;
  end.line_seconds = seconds;
  return end;
}

// One call's events through the observer, and what the log says of them.
struct Events {
  t30::Role role;
  std::vector<t30::PhaseB> agreed;
  std::vector<t30::PageReport> pages;
  std::vector<t30::CallEnd> ends;
  std::vector<std::string> report;  // the report's lines, in order
  std::string record;               // RecordLines()
};

TEST(CallLogTest, EachEventIsAReportLineAndARecordLine) {
  t30::CallEnd watchdog = End(t30::Completion::TX_PHDDEAD, 1, 601.04);
  watchdog.watchdog = true;
  // 48.25 is exact in binary, so one decimal is a true tie, and the expected text has the even
  // digit, 48.2 and not 48.3. The other times are no ties: 44.96 becomes 45.0 and 601.04 becomes
  // 601.0.
  t30::CallEnd short_pages = End(t30::Completion::OK, 2, 48.25);
  short_pages.short_pages = 1;
  // Takes the completion's wording from CompletionText, so this test pins where the text stands in
  // the line but not the text itself.
  const std::string ok = std::string("OK (") + t30::CompletionText(t30::Completion::OK) + ")";
  const std::string dead =
      std::string("TX_PHDDEAD (") + t30::CompletionText(t30::Completion::TX_PHDDEAD) + ")";
  // The answerer's identifier holds an escape character and a quote, which must come out as \x1b
  // and \x22 so that they can neither drive a terminal nor close the quotes. That case ends with 2
  // pages after a single page event, so the count must come from CallEnd. The last case has no
  // events: nothing is reported, yet the record still has its far id and call lines.
  const Events kCases[] = {
      {t30::Role::CALLER,
       {Agreed("BOARD B")},
       {Page(1, 21.0), Page(2, 44.96)},
       {End(t30::Completion::OK, 2, 50.0)},
       {"the far end calls itself \"BOARD B\"; V.17 14400 bit/s, ECM, T.6, fine",
        "page 1 sent: 2200 rows, 31001 bytes, 21.0 s into the call, 0 bad rows",
        "page 2 sent: 2200 rows, 31002 bytes, 45.0 s into the call, 1 bad rows",
        "the fax call ended: " + ok + " after 2 pages, 50.0 s of line"},
       "far id: \"BOARD B\"\nmodem: V.17 14400 bit/s\necm: yes\ncompression: T.6\n"
       "resolution: fine\n"
       "page 1: 2200 rows, 31001 bytes, 21.0 s into the call, 0 bad rows\n"
       "page 2: 2200 rows, 31002 bytes, 45.0 s into the call, 1 bad rows\n"
       "call: " + ok + " after 2 pages, 50.0 s of line\n"},
      {t30::Role::ANSWERER,
       {Agreed("A\x1b[2J\"")},
       {Page(1, 20.0)},
       {short_pages},
       {"the far end calls itself \"A\\x1b[2J\\x22\"; V.17 14400 bit/s, ECM, T.6, fine",
        "page 1 received: 2200 rows, 31001 bytes, 20.0 s into the call, 0 bad rows",
        "the fax call ended: " + ok + " after 2 pages, 48.2 s of line; 1 pages cut short"},
       "far id: \"A\\x1b[2J\\x22\"\nmodem: V.17 14400 bit/s\necm: yes\ncompression: T.6\n"
       "resolution: fine\n"
       "page 1: 2200 rows, 31001 bytes, 20.0 s into the call, 0 bad rows\n"
       "call: " + ok + " after 2 pages, 48.2 s of line; 1 pages cut short\n"},
      {t30::Role::CALLER,
       {},
       {},
       {watchdog},
       {"the fax call ended: " + dead + " after 1 page, 601.0 s of line; ended by the watchdog"},
       "far id: (none: the far end never trained)\n"
       "call: " + dead + " after 1 page, 601.0 s of line; ended by the watchdog\n"},
      {t30::Role::ANSWERER,
       {},
       {},
       {},
       {},
       "far id: (none: the far end never trained)\ncall: (no end reported)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.record);
    std::vector<std::string> said;
    // The callback holds a reference to said, which is declared before log and so outlives it.
    CallLog log(c.role, [&said](const std::string& line) { said.push_back(line); });
    t30::CallObserver observer = log.Observer();
    // Events go in the order of a call, settings, then pages, then the end, because the comparison
    // with c.report is exact in order as well as in text.
    for (const auto& agreed : c.agreed) observer.phase_b(agreed);
    for (const auto& page : c.pages) observer.page(page);
    for (const auto& end : c.ends) observer.end(end);
    EXPECT_EQ(said, c.report);
    EXPECT_EQ(log.RecordLines(), c.record);
    EXPECT_EQ(log.Pages().size(), c.pages.size());
    EXPECT_EQ(log.Agreed().has_value(), !c.agreed.empty());
    EXPECT_EQ(log.End().has_value(), !c.ends.empty());
  }
}

TEST(CallLogTest, ModemTextNamesEachModemAndRate) {
  struct Case {
    t30::Modem modem;
    unsigned rate;
    const char* text;
  };
  const Case kCases[] = {{t30::Modem::V17, 14400, "V.17 14400 bit/s"},
                         {t30::Modem::V29, 9600, "V.29 9600 bit/s"},
                         {t30::Modem::V27TER, 2400, "V.27ter 2400 bit/s"}};
  for (const auto& c : kCases) {
    // Sets just these two fields, so the text has to come from the modem and rate alone.
    t30::PhaseB agreed;
    agreed.modem = c.modem;
    agreed.bit_rate = c.rate;
    EXPECT_EQ(emulator::ModemText(agreed), c.text);
  }
}

}  // namespace
}  // namespace qxfax::test
