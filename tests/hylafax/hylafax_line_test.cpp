// faxboard's HylaFAX line against a stand-in for hfaxd: a fax handed over
// at EOT as a job, followed on the line's thread to its end, its RESULT
// from how the job ended; a server that hangs, goes away or answers
// nonsense ends the call with a RESULT and a report line; received faxes
// offered once, into the inbox, also across restarts.
#include "emulator/hylafax_line.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "board/results.h"
#include "emulator/hylafax_watch.h"
#include "emulator/inbox.h"
#include "emulator/incoming.h"
#include "emulator/outbox.h"
#include "tests/hylafax/fake_hfaxd.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

using namespace emulator;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a missing record shows up as a failed
// search in the test.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fax of pages pages of stripes, as HylaFAX's recvq keeps one: T.6.
void WriteReceived(const std::string& path, unsigned pages) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tiff);
  for (unsigned p = 0; p < pages; ++p) {
    // The tags are set again for each page because TIFFWriteDirectory closes the page and starts
    // the next one with none of them.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1728);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 100);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 196.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // 216 bytes hold the 1728 dots of a row, eight to a byte.
    std::vector<uint8_t> row(216);
    for (unsigned r = 0; r < 100; ++r) {
      // p shifts the stripes, so neighbouring pages differ and a mixed-up order shows: in row 0,
      // page 0 is black at bytes 0, 4, 8 and page 1 at bytes 3, 7, 11.
      for (unsigned i = 0; i < row.size(); ++i) row[i] = (r / 10 + i + p) % 4 == 0 ? 0xFF : 0;
      TIFFWriteScanline(tiff, row.data(), r, 0);
    }
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

// Gives each test a fake server, an empty outbox and inbox in a folder of its own, and a line that
// points at that server. The line's reports collect in report_, which the tests search for what
// was said.
class HylafaxLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qxfax-hylaline-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    outbox_ = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox_) << error;
    inbox_ = Inbox::Prepare(dir_ + "/inbox", error);
    ASSERT_TRUE(inbox_) << error;
    HylafaxOptions options;
    options.server = "127.0.0.1:" + std::to_string(server_.Port());
    line_ = HylafaxLine::Make(options, MakeStationId("5551234"), true,
                              [this](const std::string& text) {
                                // Reports can come from the line's own thread while the test reads
                                // them through Report, hence the lock on both sides.
                                std::lock_guard lock(mutex_);
                                report_ += text + "\n";
                              },
                              error);
    ASSERT_TRUE(line_) << error;
    HylafaxSendContext& send = line_->SendContext();
    // Short times keep the tests quick: a job is polled every 10 ms, and a server that hangs is
    // given up after a fraction of a second.
    send.poll_every = 10ms;
    send.server.reply_ms = 300;
    send.server.connect_ms = 300;
    // This setter ignores the fax data and writes a fixed text, so a test can tell from LastStored
    // that the file it made is the one that was sent to the server.
    send.set_pages = [](const std::string& stem, std::vector<uint8_t>, std::time_t,
                        const SentStretch&, std::string&) -> std::optional<SentSet> {
      std::ofstream(stem + ".tif") << "the pages";
      return SentSet{stem + ".tif", 1, 1};
    };
  }
  void TearDown() override {
    // The line must go first: its report callback uses mutex_ and report_, which are declared
    // after line_ and so would be destroyed before it, and it works on files in the folder removed
    // next.
    line_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::string Report() {
    std::lock_guard lock(mutex_);
    return report_;
  }

  // Sends a fax to number as the board does: its blocks, then the end on
  // the line's thread, awaited here, dialled for window when one is given.
  // Returns what Finished said, and the far end's RESULT in result.
  std::optional<bool> SendFax(const std::string& number, uint8_t& result,
                              const FaxSendContext* window = nullptr) {
    uint8_t failure = 0;
    // A refused number gives no far end and its RESULT in failure; the caller sees nullopt, apart
    // from false, which means that the fax was dialled but not taken.
    auto far = line_->Dial(CallInfo{number, "", ""}, *outbox_, failure, window);
    if (!far) {
      result = failure;
      return std::nullopt;
    }
    const uint8_t header[] = "HEADER";
    const uint8_t block[] = "THE DOCUMENT";
    EXPECT_TRUE(far->Header(header));
    EXPECT_TRUE(far->Block(block));
    EXPECT_TRUE(far->BeginFinish());
    std::optional<bool> taken;
    // The far end's own deadlines end every wait; this bound only keeps a
    // broken line from holding the test run.
    for (int i = 0; i < 3000 && !taken; ++i) {
      // Finished stays empty while the job is still being followed. 3000 tries at 5 ms bound the
      // wait at roughly 15 s.
      taken = far->Finished();
      if (!taken) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(taken) << "the job was never followed to an end";
    result = far->FailureResult();
    // Only a fax that was not taken is abandoned, with the RESULT the far end itself gave, so that
    // the outbox record and the report carry the same one.
    if (taken && !*taken) far->Abandon(result, "the far end did not take the document");
    return taken;
  }

  // Declared first and so destroyed last: the server outlives whatever may still hold a connection
  // to it.
  FakeHfaxd server_;
  std::string dir_;
  std::optional<Outbox> outbox_;
  std::optional<Inbox> inbox_;
  std::unique_ptr<HylafaxLine> line_;
  std::mutex mutex_;
  std::string report_;
};

// The fake's defaults apply here: no fault, and a job that ends as DONE once it has been polled
// twice as ACTIVE.
TEST_F(HylafaxLineTest, AJobDoneIsATransmissionDone) {
  uint8_t result = 0;
  EXPECT_EQ(SendFax("2000", result), true) << Report();
  EXPECT_EQ(server_.Stored(), 1u);
  EXPECT_EQ(server_.LastStored(), "the pages");
  std::vector<std::string> heard = server_.Heard();
  // Compares whole command lines, so a longer line that merely contains the wanted text does not
  // count.
  auto has = [&heard](const std::string& line) {
    return std::find(heard.begin(), heard.end(), line) != heard.end();
  };
  EXPECT_TRUE(has("JPARM DIALSTRING \"2000\""));
  EXPECT_TRUE(has("JPARM VRES 196"));
  // With one dial and one try allowed, the server does not repeat a failed call by itself; the
  // failure comes back as the end of the job.
  EXPECT_TRUE(has("JPARM MAXDIALS 1"));
  EXPECT_TRUE(has("JPARM MAXTRIES 1"));
  EXPECT_TRUE(has("JPARM TSI \"5551234\""));
  EXPECT_TRUE(has("JSUBM"));
  // The outbox is new for each test, so its first fax has number 1.
  std::string record = ReadText(dir_ + "/outbox/fax-0001.txt");
  EXPECT_NE(record.find("hylafax job: 7\n"), std::string::npos) << record;
  EXPECT_NE(record.find("hylafax outcome: OK"), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x00 Transmit Ok"), std::string::npos) << record;
  EXPECT_NE(Report().find("HylaFAX job 7 on 127.0.0.1:"), std::string::npos) << Report();
}

// Several relayed windows dial on one HylaFAX line: a window's job is set
// by its own pages' setter and asks for its own TSI, not the line's.
TEST_F(HylafaxLineTest, AWindowsJobHasItsOwnPagesAndTsi) {
  // The context differs from the line's own in both station identifier and page text, so either
  // one taken from the wrong place is noticed. It stays alive until SendFax has seen the job end.
  FaxSendContext window;
  window.own_id = MakeStationId("202");
  window.set_pages = [](const std::string& stem, std::vector<uint8_t>, std::time_t,
                        const SentStretch&, std::string&) -> std::optional<SentSet> {
    std::ofstream(stem + ".tif") << "window 202's pages";
    return SentSet{stem + ".tif", 1, 1};
  };
  uint8_t result = 0;
  EXPECT_EQ(SendFax("2000", result, &window), true) << Report();
  EXPECT_EQ(server_.LastStored(), "window 202's pages");
  std::vector<std::string> heard = server_.Heard();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "JPARM TSI \"202\""), heard.end());
  // The line's own identifier must be absent too: finding 202 alone would not show that the job
  // asked for one TSI only.
  EXPECT_EQ(std::find(heard.begin(), heard.end(), "JPARM TSI \"5551234\""), heard.end());
}

TEST_F(HylafaxLineTest, AFailedJobGivesTheResultOfItsOutcome) {
  // The count of polls keeps its default, so the job is seen running before it fails. The RESULT
  // is then checked twice, as the far end returns it and as 0x02 in the outbox record.
  server_.EndJob("FAILED", "No answer from remote (ring no answer)");
  uint8_t result = 0;
  EXPECT_EQ(SendFax("2000", result), false);
  EXPECT_EQ(result, board::RESULT_NO_CARRIER);
  std::string record = ReadText(dir_ + "/outbox/fax-0001.txt");
  EXPECT_NE(record.find("hylafax status: \"No answer from remote (ring no answer)\""),
            std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x02 No Carrier"), std::string::npos) << record;
}

// Whatever the server does wrong, the call ends, with a RESULT that is no
// success and a line that says what happened.
TEST_F(HylafaxLineTest, ABadServerEndsTheCallWithAResult) {
  struct Case {
    const char* what;
    const char* at;
    FakeHfaxd::Fault fault;
    uint8_t result;
    const char* said;
  };
  // The RESULT depends on how far the call had got. A server lost at login or at the submission
  // has no job running and counts as no dial tone; one lost while the job is polled gives the
  // phase D RESULT. The text in at is matched as the beginning of a command line.
  const Case kCases[] = {
      {"silent at login", "USER", FakeHfaxd::Fault::HANG, board::RESULT_NO_DIAL_TONE,
       "the HylaFAX server 127.0.0.1:"},
      {"nonsense at login", "USER", FakeHfaxd::Fault::NONSENSE, board::RESULT_NO_DIAL_TONE,
       "the HylaFAX server 127.0.0.1:"},
      {"gone at the submission", "JSUBM", FakeHfaxd::Fault::CLOSE, board::RESULT_NO_DIAL_TONE,
       "took no job for \"2000\""},
      {"silent while the job runs", "JPARM STATE", FakeHfaxd::Fault::HANG, board::RESULT_PHASE_D,
       "lost the HylaFAX server"},
      {"gone while the job runs", "JOB ", FakeHfaxd::Fault::CLOSE, board::RESULT_PHASE_D,
       "lost the HylaFAX server"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Replaces the fault of the case before; the same server and line serve all the cases, so each
    // one also shows that the line can dial again after the last failure.
    server_.SetFault(c.at, c.fault);
    uint8_t result = 0;
    // False and not nullopt: Dial still gives a far end with a bad server, and the trouble comes
    // out only when the fax is finished.
    EXPECT_EQ(SendFax("2000", result), false);
    EXPECT_EQ(result, c.result);
    EXPECT_NE(Report().find(c.said), std::string::npos) << Report();
    EXPECT_NE(Report().find("the fax did not go"), std::string::npos) << Report();
  }
}

TEST_F(HylafaxLineTest, ANumberTheServerCannotDialFailsAtOnce) {
  uint8_t result = 0;
  // The quote would end the quoted DIALSTRING and let the rest of the number pass as text of its
  // own in the command. Dial refuses it, and the count of connections below shows that the server
  // was never reached.
  EXPECT_EQ(SendFax("2000\" MODEM any", result), std::nullopt);
  EXPECT_EQ(result, board::RESULT_NO_CARRIER);
  EXPECT_EQ(server_.Connections(), 0u);
}

// A fax the program gives up while its job runs: the job is killed on the
// server, which would otherwise dial the number still; a server that does
// not kill it is said to have it as it stood.
TEST_F(HylafaxLineTest, AFaxLeftWhileItsJobRunsHasItsJobKilledOnTheServer) {
  struct Case {
    const char* what;
    FakeHfaxd::Fault fault;  // at JKILL
    const char* said;
  };
  const Case kCases[] = {
      {"killed", FakeHfaxd::Fault::NONE, "job 7 was killed on the HylaFAX server"},
      {"the server goes", FakeHfaxd::Fault::CLOSE,
       "job 7 was left to the HylaFAX server as it stood: killing it failed"},
      {"the server answers nonsense", FakeHfaxd::Fault::NONSENSE,
       "job 7 was left to the HylaFAX server as it stood: killing it failed"},
  };
  // So many polls are never reached, so the job stays ACTIVE and only Abandon can end it.
  server_.EndJob("DONE", "", 1000000);
  std::size_t kills = 0;
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ++n;
    server_.SetFault("JKILL", c.fault);
    uint8_t failure = 0;
    // The steps of SendFax are written out here because that helper waits for the job's end, while
    // this test must leave in the middle.
    auto far = line_->Dial(CallInfo{"2000", "", ""}, *outbox_, failure);
    ASSERT_TRUE(far);
    const uint8_t block[] = "X";
    far->Header(block);
    far->Block(block);
    // The report grows over the cases, so the searches below start at its present end and find
    // only what this case adds.
    std::size_t before = Report().size();
    ASSERT_TRUE(far->BeginFinish());
    // Abandon must not come before the job exists on the server, or there would be nothing to
    // kill; the report line that names the job shows that it does.
    while (Report().find("HylaFAX job 7", before) == std::string::npos)
      std::this_thread::sleep_for(5ms);
    far->Abandon(board::RESULT_PHASE_D, "the program reset the board");
    EXPECT_NE(Report().find(c.said, before), std::string::npos) << Report();
    auto heard = server_.Heard();
    // One more kill for each case, also where the server closes or answers nonsense, since the
    // fake notes a line before its fault acts. An exact count also shows that a failed kill is not
    // tried again.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "JKILL 7"), static_cast<long>(++kills));
    char name[32];
    // Each case is a fax of its own in the same outbox: the second has the record
    // /outbox/fax-0002.txt.
    std::snprintf(name, sizeof name, "/outbox/fax-%04d.txt", n);
    std::string record = ReadText(dir_ + name);
    EXPECT_NE(record.find("result: 0x86"), std::string::npos) << record;
  }
}

TEST_F(HylafaxLineTest, AReceivedFaxIsOfferedOncePageByPage) {
  std::string fax = dir_ + "/fax00001.tif";
  WriteReceived(fax, 3);
  server_.AddReceived({"fax00001.tif", "1000", 3, fax});
  IncomingQueue queue;
  std::string offered = dir_ + "/hylafax-offered";
  std::string error;
  {
    auto names = OfferedFaxes::Load(offered, error);
    ASSERT_TRUE(names) << error;
    ReceivedWatch watch(line_->Server(), std::move(*names), *inbox_, queue, {});
    // LookOnce returns how many faxes it newly offered. The fax is still listed at the second
    // look, so 0 shows that its name was remembered.
    EXPECT_EQ(watch.LookOnce(error), 1u) << error;
    EXPECT_EQ(watch.LookOnce(error), 0u) << error;
  }
  auto call = queue.Take();
  ASSERT_TRUE(call);
  // Three pages make one call with three stretches, not three calls.
  EXPECT_FALSE(queue.Take());
  // The caller is the sender filled up with spaces to 20 characters, the length of a fax station
  // identifier.
  EXPECT_EQ(std::string(call->caller.begin(), call->caller.end()), "1000                ");
  EXPECT_FALSE(call->failure);
  ASSERT_EQ(call->stretches.size(), 3u);
  std::vector<FaxPage> sent = ReadTiffPages(fax);
  for (unsigned p = 0; p < 3; ++p) {
    std::string page = dir_ + "/page" + std::to_string(p) + ".tif";
    // Each stretch is a complete TIFF of one page. The unnamed stream closes at the end of the
    // statement, so the file is whole before it is read back.
    std::ofstream(page, std::ios::binary)
        .write(reinterpret_cast<const char*>(call->stretches[p].data()),
               static_cast<std::streamsize>(call->stretches[p].size()));
    std::vector<FaxPage> got = ReadTiffPages(page);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].bits == sent[p].bits) << "page " << p + 1;
  }
  std::string record = ReadText(dir_ + "/inbox/call-0001.txt");
  EXPECT_NE(record.find("far id: \"1000\""), std::string::npos) << record;
  EXPECT_NE(record.find("pages: 3\n"), std::string::npos) << record;
  EXPECT_NE(record.find("call-0001/page-003.tif"), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x8a"), std::string::npos) << record;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/inbox/call-0001/.hylafax.tif"));

  // A board started again on the same state offers it no more; a new fax
  // it does.
  std::string second = dir_ + "/fax00002.tif";
  WriteReceived(second, 1);
  // The first fax stays in the fake's recvq, so the one offer counted below must be the new fax
  // alone, the first being held back by the names loaded from disk.
  server_.AddReceived({"fax00002.tif", "+49 30 1234", 1, second});
  // The names were moved into the first watch, which is gone by now, so what is loaded here is
  // what that watch left in the file.
  auto names = OfferedFaxes::Load(offered, error);
  ASSERT_TRUE(names) << error;
  ReceivedWatch again(line_->Server(), std::move(*names), *inbox_, queue, {});
  EXPECT_EQ(again.LookOnce(error), 1u) << error;
  auto next = queue.Take();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->stretches.size(), 1u);
  EXPECT_NE(next->from.find("fax00002.tif"), std::string::npos) << next->from;
}

TEST_F(HylafaxLineTest, AReceivedFaxThatIsNoFaxEndsAsAReceptionOfNothing) {
  std::string junk = dir_ + "/fax00009.tif";
  // The server can list and send this file like any other; that it is no TIFF comes out only after
  // it has been fetched.
  std::ofstream(junk) << "no TIFF";
  server_.AddReceived({"fax00009.tif", "1000", 1, junk});
  IncomingQueue queue;
  std::string error;
  auto names = OfferedFaxes::Load(dir_ + "/offered", error);
  ASSERT_TRUE(names);
  ReceivedWatch watch(line_->Server(), std::move(*names), *inbox_, queue, {});
  // It still counts as offered and gives a call, with a failure in place of pages, so the
  // reception ends with a RESULT. The second look shows that the bad file is not taken up again.
  EXPECT_EQ(watch.LookOnce(error), 1u) << error;
  auto call = queue.Take();
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->stretches.empty());
  EXPECT_EQ(call->failure, board::RESULT_NO_DATA);
  EXPECT_EQ(watch.LookOnce(error), 0u) << "offered again";
}

TEST_F(HylafaxLineTest, AServerThatCannotBeListedIsAnErrorAndTriedAfresh) {
  server_.SetFault("LIST", FakeHfaxd::Fault::CLOSE);
  IncomingQueue queue;
  std::string error;
  auto names = OfferedFaxes::Load(dir_ + "/offered", error);
  ASSERT_TRUE(names);
  ReceivedWatch watch(line_->Server(), std::move(*names), *inbox_, queue, {});
  // An empty result means that the look failed, unlike 0, which means a listing with nothing new
  // in it.
  EXPECT_FALSE(watch.LookOnce(error));
  EXPECT_FALSE(error.empty());
  server_.SetFault("", FakeHfaxd::Fault::NONE);
  // The recvq is empty, so 0 is the right answer here. The two connections counted next show that
  // the watch made a new session after the broken one.
  EXPECT_EQ(watch.LookOnce(error), 0u) << error;
  EXPECT_GE(server_.Connections(), 2u);
}

}  // namespace
}  // namespace qxfax::test
