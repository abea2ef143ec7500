// efax, fax software with a T.30 of its own, on iaxmodem, against our
// endpoint and SpanDSP's T.30: the pages each way arrive dot for dot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "iax2/endpoint.h"
#include "iax2/udp_line.h"
#include "t30/fax_call.h"
#include "tests/interop/interop_fixture.h"

namespace qxfax::test {
namespace {

constexpr uint32_t LOCALHOST = 0x7F000001;
constexpr unsigned PAGE_ROWS = 600;
// efax sets a band of its own for the header line above every page it
// sends (blank with -h ""), before the page's own rows.
constexpr unsigned EFAX_HEADER_ROWS = 20;
// iaxmodem takes no call for 5 s after efax resets it.
constexpr auto MODEM_SETTLE = std::chrono::seconds(7);
constexpr double CALL_LIMIT_S = 150;

iax2::LineSettings Line(uint16_t port) {
  iax2::LineSettings settings;
  settings.listen_port = port;
  settings.username = "board";
  settings.caller_name = "Fax Board";
  settings.caller_number = "0100";
  return settings;
}

// Prints what a call agreed and how long it took, for the record.
void Report(const char* what, const CallReports& reports, const LineRun& run) {
  for (const auto& b : reports.phase_b)
    std::printf("%s: %s %u bit/s, %s, %s, far end \"%s\"\n", what, t30::ModemName(b.modem),
                b.bit_rate, t30::CompressionName(b.compression), b.ecm ? "ECM" : "no ECM",
                b.far_ident.c_str());
  std::printf("%s: %zu pages, the call %.1f s of line (%.1f s in all), ended: %s\n", what,
              reports.pages.size(), reports.ends.empty() ? 0.0 : reports.ends.back().line_seconds,
              run.seconds, run.end_reason.c_str());
}

class EfaxTest : public InteropTest {};

TEST_F(EfaxTest, OurCallerSendsTwoPagesThatEfaxReceivesDotForDot) {
  ASSERT_TRUE(Installed("iaxmodem", "iaxmodem"));
  ASSERT_TRUE(Installed("efax", "efax"));
  const uint16_t modem_port = line_.modem_port(), our_port = line_.our_port();
  std::string tty = StartModem(ModemName(line_), modem_port, our_port);
  ASSERT_FALSE(tty.empty());
  std::vector<Bitmap> pages = {PatternPage(1, PAGE_ROWS), PatternPage(2, PAGE_ROWS)};
  std::string error;
  ASSERT_TRUE(WriteTiff(Path("out.tif"), pages, error)) << error;
  ASSERT_EQ(mkdir(Path("rx").c_str(), 0700), 0);
  ASSERT_TRUE(efax_.Start({"efax", "-d", tty, "-o1", "-l", "+1 555 0199", "-iS0=1", "-w", "-r",
                           Path("rx/recv"), "-v", "ewinchrt"},
                          dir_, Path("efax.log"), error))
      << error;
  std::this_thread::sleep_for(MODEM_SETTLE);

  iax2::Endpoint endpoint(Line(our_port), [this](const std::string& l) { endpoint_log_.push_back(l); });
  ASSERT_TRUE(endpoint.Dial({LOCALHOST, modem_port}, "5550199", iax2::MonotonicMs(), error)) << error;
  CallReports reports;
  t30::CallSettings settings;
  settings.role = t30::Role::CALLER;
  settings.ident = "+1 555 0100";
  settings.documents = {Path("out.tif")};
  auto call = t30::AudioCall::Create(settings, reports.Observer(), error);
  ASSERT_TRUE(call) << error;
  LineRun run = RunLine(endpoint, our_port, *call, CALL_LIMIT_S);
  Report("to efax", reports, run);
  efax_.Wait(20);

  ASSERT_TRUE(run.answered) << run.end_reason << "\n" << ReadLog("efax.log");
  ASSERT_EQ(reports.ends.size(), 1u);
  EXPECT_EQ(reports.ends[0].code, t30::Completion::OK) << reports.ends[0].text << "\n"
                                                       << ReadLog("efax.log");
  EXPECT_EQ(reports.pages.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    char name[32];
    std::snprintf(name, sizeof name, "rx/recv.%03zu", i + 1);
    auto got = ReadTiff(Path(name), error);
    ASSERT_EQ(got.size(), 1u) << error << "\n" << ReadLog("efax.log");
    // efax sets no band on pages it receives: every row is ours, no more.
    EXPECT_TRUE(SameRows(got[0], pages[i], 0, true));
  }
}

TEST_F(EfaxTest, EfaxSendsTwoPagesThatOurAnswererReceivesDotForDotBelowItsHeader) {
  ASSERT_TRUE(Installed("iaxmodem", "iaxmodem"));
  ASSERT_TRUE(Installed("efax", "efax"));
  const uint16_t modem_port = line_.modem_port(), our_port = line_.our_port();
  std::string tty = StartModem(ModemName(line_), modem_port, our_port);
  ASSERT_FALSE(tty.empty());
  std::vector<Bitmap> pages = {PatternPage(3, PAGE_ROWS), PatternPage(4, PAGE_ROWS)};
  std::string error;
  // efax takes a file a page: given one file of two it sends one long page.
  ASSERT_TRUE(WriteTiff(Path("p1.tif"), {pages[0]}, error)) << error;
  ASSERT_TRUE(WriteTiff(Path("p2.tif"), {pages[1]}, error)) << error;
  ASSERT_EQ(mkdir(Path("in").c_str(), 0700), 0);

  iax2::Endpoint endpoint(Line(our_port), [this](const std::string& l) { endpoint_log_.push_back(l); });
  endpoint.Listen(true);
  CallReports reports;
  t30::CallSettings settings;
  settings.role = t30::Role::ANSWERER;
  settings.ident = "+1 555 0200";
  settings.receive_folder = Path("in");
  auto call = t30::AudioCall::Create(settings, reports.Observer(), error);
  ASSERT_TRUE(call) << error;
  std::this_thread::sleep_for(MODEM_SETTLE);
  ASSERT_TRUE(efax_.Start({"efax", "-d", tty, "-o1", "-l", "+1 555 0100", "-h", "", "-t", "2000",
                           Path("p1.tif"), Path("p2.tif")},
                          dir_, Path("efax.log"), error))
      << error;
  LineRun run = RunLine(endpoint, our_port, *call, CALL_LIMIT_S);
  Report("from efax", reports, run);
  efax_.Wait(20);

  ASSERT_TRUE(run.answered) << run.end_reason << "\n" << ReadLog("efax.log");
  EXPECT_EQ(endpoint.CalledNumber(), "2000");
  ASSERT_EQ(reports.ends.size(), 1u);
  EXPECT_EQ(reports.ends[0].code, t30::Completion::OK) << reports.ends[0].text;
  ASSERT_EQ(reports.pages.size(), pages.size()) << ReadLog("efax.log");
  EXPECT_EQ(efax_.exit_status, 0) << ReadLog("efax.log");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    auto got = ReadTiff(reports.pages[i].file, error);
    ASSERT_EQ(got.size(), 1u) << error;
    // The band is efax's; below it every row of ours, in order. efax
    // reads a TIFF strip past its last row (ours end without an RTC) and
    // sends what it makes of the bytes after as a few more rows: those
    // are efax's too, so the page may be longer.
    EXPECT_TRUE(SameRows(got[0], pages[i], EFAX_HEADER_ROWS, false));
    for (unsigned row = 0; row < EFAX_HEADER_ROWS; ++row)
      EXPECT_EQ(got[0].Row(row), std::vector<uint8_t>(FAX_WIDTH / 8, 0)) << "band row " << row;
  }
}

}  // namespace
}  // namespace qxfax::test
