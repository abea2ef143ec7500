// Faxes through a real HylaFAX: a job sent on one iaxmodem to the other,
// followed to its end through our client, the received fax listed, fetched
// and compared dot for dot; and a job to a modem that is gone, whose status
// text gives the board's RESULT. Each test brings its own server up and
// takes it down by PID, also when it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "board/results.h"
#include "emulator/hylafax_result.h"
#include "hylafax/client.h"
#include "hylafax/job.h"
#include "hylafax/received_queue.h"
#include "tests/hylafax/local_server.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::hylafax {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* OUR_TSI = "5551234";
// A job of one page takes under a minute on iaxmodem; the scheduler kills
// it after five.
constexpr auto JOB_LIMIT = std::chrono::seconds(330);

// Writes a fine page of 1728 x rows with stripes and dots, G4 as the
// board's pages are. Returns whether it was written.
::testing::AssertionResult WritePage(const std::string& path, unsigned rows) {
  test::TestPage page;
  page.rows = rows;
  page.byte = [](unsigned r, unsigned i) -> uint8_t {
    return (r / 16 + i / 2) % 3 == 0 ? 0xFF : (r % 7 == 0 ? 0x81 : (i == r % 216 ? 0x18 : 0));
  };
  return test::WriteTestTiff(path, {page});
}

class HylafaxServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "tools/hylafax-local must run as root";
    const char* needs[][2] = {{"iaxmodem", "iaxmodem"},
                              {"/usr/sbin/faxq", "hylafax-server"},
                              {"/usr/sbin/hfaxd", "hylafax-server"},
                              {"/usr/sbin/faxgetty", "hylafax-server"}};
    for (const auto& need : needs) {
      std::string check = std::string("command -v ") + need[0] + " >/dev/null";
      ASSERT_EQ(std::system(check.c_str()), 0)
          << need[0] << " is missing: install Debian's " << need[1] << " (tools/install-deps)";
    }
    folder_ = ::testing::TempDir() + "qxfax-hylafax-" + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(server_.Up(folder_, error)) << error;
    // tools/hylafax-local's first modem sends to its second.
    ASSERT_GE(server_.record().modems.size(), 2u);
    sending_modem_ = server_.record().modems[0].tty;
    sending_number_ = server_.record().modems[0].number;
    receiving_number_ = server_.record().modems[1].number;
    ServerSettings settings;
    settings.port = server_.port();
    client_ = Client::Connect(settings, error);
    ASSERT_TRUE(client_) << error;
    ASSERT_TRUE(client_->Login(error)) << error;
  }

  void TearDown() override {
    client_.reset();
    std::string error;
    EXPECT_TRUE(server_.Down(error)) << error;
  }

  // Returns the PID up recorded for its nth process (from 0).
  pid_t RecordedPid(int nth) {
    std::ifstream pids(folder_ + "/pids");
    std::string name;
    pid_t pid = 0;
    for (int i = 0; i <= nth && (pids >> name >> pid); ++i) {
    }
    return pid;
  }

  // Polls job once a second until it ends; records the longest poll.
  JobStatus FollowToEnd(Job& job) {
    JobStatus status;
    Clock::time_point start = Clock::now();
    Clock::duration longest{};
    while (Clock::now() - start < JOB_LIMIT) {
      std::string error;
      Clock::time_point before = Clock::now();
      std::optional<JobStatus> polled = job.Poll(*client_, error);
      longest = std::max(longest, Clock::now() - before);
      if (!polled) {
        ADD_FAILURE() << error;
        break;
      }
      status = *polled;
      if (status.state == JobState::DONE || status.state == JobState::FAILED) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    RecordProperty("longest_poll_ms",
                   std::to_string(duration_cast<milliseconds>(longest).count()));
    RecordProperty("job_s", std::to_string(duration_cast<std::chrono::seconds>(
                                               Clock::now() - start).count()));
    RecordProperty("job_status", status.text);
    return status;
  }

  std::string folder_;
  test::LocalServer server_;
  std::string sending_modem_;
  std::string sending_number_;
  std::string receiving_number_;
  std::unique_ptr<Client> client_;
};

TEST_F(HylafaxServer, AJobGoesFromModemToModemAndComesBackTheSame) {
  std::string sent = folder_ + "/sent.tif";
  ASSERT_TRUE(WritePage(sent, 600));
  Job job;
  std::string error;
  ASSERT_TRUE(job.Submit(*client_, {sent, receiving_number_, true, OUR_TSI, sending_modem_}, error))
      << error;
  EXPECT_EQ(job.State(), JobState::SUBMITTED);
  JobStatus status = FollowToEnd(job);
  ASSERT_EQ(status.state, JobState::DONE) << status.text;
  EXPECT_EQ(status.outcome, Outcome::OK);
  EXPECT_EQ(status.pages_sent, 1u);
  EXPECT_EQ(emulator::HylafaxResult(status.outcome), board::RESULT_TRANSMIT_OK);

  // The receiving faxgetty may still be closing the file when the sender
  // is done.
  ReceivedQueue queue(*client_);
  std::optional<ReceivedFax> received;
  for (int tries = 0; tries < 30 && !received; ++tries) {
    std::optional<std::vector<ReceivedFax>> faxes = queue.List(error);
    ASSERT_TRUE(faxes) << error;
    for (const ReceivedFax& fax : *faxes) {
      if (!fax.receiving) received = fax;
    }
    if (!received) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_TRUE(received) << "nothing in recvq";
  EXPECT_EQ(received->pages, 1u);
  // HylaFAX 6.0.7 takes the job's TSI but sends the modem's own
  // identifier (its LocalIdentifier, the modem's number here).
  EXPECT_EQ(received->sender, sending_number_);
  RecordProperty("received", received->name + " from \"" + received->sender + "\" at " +
                                 received->time);

  std::string fetched = folder_ + "/fetched.tif";
  ASSERT_TRUE(queue.Fetch(received->name, fetched, error)) << error;
  std::vector<test::FaxPage> ours = test::ReadTiffPages(sent);
  std::vector<test::FaxPage> theirs = test::ReadTiffPages(fetched);
  ASSERT_EQ(ours.size(), 1u);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_EQ(theirs[0].width, ours[0].width);
  EXPECT_EQ(theirs[0].rows, ours[0].rows);
  EXPECT_EQ(theirs[0].y_resolution, ours[0].y_resolution);
  EXPECT_TRUE(theirs[0].bits == ours[0].bits) << "the received dots differ from those sent";
}

TEST_F(HylafaxServer, AJobToAModemThatIsGoneFailsWithItsResult) {
  // The receiving iaxmodem is the second process up started: this test's
  // own, stopped by its PID.
  pid_t receiving = RecordedPid(1);
  ASSERT_GT(receiving, 0);
  ASSERT_EQ(kill(receiving, SIGTERM), 0);
  std::string sent = folder_ + "/sent.tif";
  ASSERT_TRUE(WritePage(sent, 200));
  Job job;
  std::string error;
  ASSERT_TRUE(job.Submit(*client_, {sent, receiving_number_, false, OUR_TSI, sending_modem_}, error))
      << error;
  JobStatus status = FollowToEnd(job);
  ASSERT_EQ(status.state, JobState::FAILED);
  EXPECT_FALSE(status.text.empty());
  EXPECT_EQ(status.outcome, Outcome::NO_ANSWER) << status.text;
  EXPECT_EQ(emulator::HylafaxResult(status.outcome), board::RESULT_NO_CARRIER);
}

TEST_F(HylafaxServer, ANumberThatIsNotOneIsRefusedBeforeTheServerSeesIt) {
  Job job;
  std::string error;
  EXPECT_FALSE(job.Submit(*client_, {"/nonexistent", "2000\" MODEM any", true, "", ""}, error));
  EXPECT_EQ(job.State(), JobState::NONE);
  EXPECT_FALSE(job.Submit(*client_, {"/nonexistent", "2000", true, "", ""}, error));
  EXPECT_NE(error.find("cannot read /nonexistent"), std::string::npos) << error;
}

}  // namespace
}  // namespace qxfax::hylafax
