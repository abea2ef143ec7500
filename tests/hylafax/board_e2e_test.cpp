// faxboard on a HylaFAX line against a real HylaFAX with two iaxmodems
// (tools/hylafax-local): faxcmd's fax goes out as a job on modem 1000 and
// arrives in HylaFAX's own recvq on modem 2000 with the outbox's dots; a
// fax sendfax submits reaches faxcmd r page for page; a job to a modem
// that is gone ends faxcmd's send with its RESULT. Each test brings its
// own server up and takes it down by PID, also when it fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "board/results.h"
#include "hylafax/client.h"
#include "hylafax/received_queue.h"
#include "tests/e2e/end_to_end.h"
#include "tests/hylafax/local_server.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

// faxcmd's final message for a RESULT, as it prints it.
std::string Message(uint8_t result) {
  std::string message(board::CodeName(result, board::ResultMessages));
  return message.substr(0, message.find('$'));
}

std::string LastLine(const std::string& out) {
  std::size_t end = out.size() >= 2 ? out.size() - 2 : 0;
  std::size_t start = out.rfind('\n', end > 0 ? end - 1 : 0);
  return out.substr(start == std::string::npos ? 0 : start + 1);
}

// Writes a fine page of stripes and dots, G4, as sendfax is given one.
void WritePage(const std::string& path, unsigned rows) {
  test::TestPage page;
  page.rows = rows;
  page.byte = [](unsigned r, unsigned i) -> uint8_t {
    return (r / 16 + i / 3) % 4 == 0 ? 0xFF : (i == r % 216 ? 0x3C : 0);
  };
  ASSERT_TRUE(test::WriteTestTiff(path, {page}));
}

class BoardOnHylafax : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    ASSERT_EQ(geteuid(), 0u) << "tools/hylafax-local must run as root";
    ASSERT_EQ(std::system("command -v iaxmodem >/dev/null && command -v faxq >/dev/null && "
                          "command -v sendfax >/dev/null"),
              0)
        << "install Debian's iaxmodem, hylafax-server and hylafax-client (tools/install-deps)";
    // HylaFAX's daemons drop to the uucp user: the spool cannot lie in the
    // fixture's private folder.
    folder_ = ::testing::TempDir() + "qxfax-hylafax-board-" + std::to_string(getpid());
    std::string error;
    ASSERT_TRUE(server_.Up(folder_, error)) << error;
    ASSERT_GE(server_.record().modems.size(), 2u);
    // The first of the script's modems, 1000, sends to the second, 2000.
    sending_modem_ = server_.record().modems[0].tty;
  }
  void TearDown() override {
    std::string error;
    EXPECT_TRUE(server_.Down(error)) << error;
    EndToEnd::TearDown();
  }

  pid_t RecordedPid(int nth) {
    std::ifstream pids(folder_ + "/pids");
    std::string name;
    pid_t pid = 0;
    for (int i = 0; i <= nth && (pids >> name >> pid); ++i) {
    }
    return pid;
  }
  void CopyTestFax() {
    std::ifstream in(std::string(EXAMPLES_DIR) + "/testfax.doc", std::ios::binary);
    ASSERT_TRUE(in);
    WriteFile("testfax.doc", std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                                  std::istreambuf_iterator<char>()));
  }
  std::unique_ptr<hylafax::Client> Connect() {
    hylafax::ServerSettings settings;
    settings.port = server_.port();
    std::string error;
    auto client = hylafax::Client::Connect(settings, error);
    EXPECT_TRUE(client) << error;
    if (client) {
      EXPECT_TRUE(client->Login(error)) << error;
    }
    return client;
  }

  std::string Server() const { return server_.Server(); }

  std::string folder_;
  LocalServer server_;
  std::string sending_modem_;
};

TEST_F(BoardOnHylafax, FaxcmdsFaxArrivesInHylafaxsRecvqDotForDot) {
  CopyTestFax();
  ASSERT_TRUE(StartBoard({"--hylafax", Server(), "--hylafax-modem", sending_modem_,
                          "--hylafax-send-only", "--outbox", dir_ + "/out"}));
  auto sent = Faxcmd({"2000", "testfax.doc"});
  EXPECT_EQ(LastLine(sent.out), "Transmit Ok\r\n") << sent.out << BoardLog();
  std::vector<FaxPage> ours = ReadTiffPages(dir_ + "/out/fax-0001.tif");
  ASSERT_GT(ours.size(), 1u);

  auto client = Connect();
  ASSERT_TRUE(client);
  hylafax::ReceivedQueue queue(*client);
  std::optional<hylafax::ReceivedFax> received;
  std::string error;
  // The receiving faxgetty may still be closing its file.
  for (int tries = 0; tries < 30 && !received; ++tries) {
    auto faxes = queue.List(error);
    ASSERT_TRUE(faxes) << error;
    for (const auto& fax : *faxes) {
      if (!fax.receiving) received = fax;
    }
    if (!received) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_TRUE(received) << "nothing in recvq";
  EXPECT_EQ(received->pages, ours.size());
  ASSERT_TRUE(queue.Fetch(received->name, dir_ + "/fetched.tif", error)) << error;
  std::vector<FaxPage> theirs = ReadTiffPages(dir_ + "/fetched.tif");
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t p = 0; p < ours.size(); ++p) {
    EXPECT_EQ(theirs[p].width, ours[p].width) << "page " << p + 1;
    // HylaFAX chops the white at the foot of a job's last page (its
    // PageChop): what it sent is ours, row for row, and what it left off
    // is white.
    bool last = p + 1 == ours.size();
    if (!last) { EXPECT_EQ(theirs[p].rows, ours[p].rows) << "page " << p + 1; }
    ASSERT_LE(theirs[p].rows, ours[p].rows) << "page " << p + 1;
    EXPECT_TRUE(std::equal(theirs[p].bits.begin(), theirs[p].bits.end(), ours[p].bits.begin()))
        << "page " << p + 1 << " differs";
    EXPECT_EQ(ours[p].InkIn(theirs[p].rows, ours[p].rows - theirs[p].rows, 0, ours[p].width), 0u)
        << "HylaFAX left off ink at the foot of page " << p + 1;
  }
  auto bytes = ReadFile("out/fax-0001.txt");
  std::string record(bytes.begin(), bytes.end());
  EXPECT_NE(record.find("hylafax outcome: OK"), std::string::npos) << record;
}

TEST_F(BoardOnHylafax, AFaxSendfaxSubmitsReachesFaxcmdPageForPage) {
  WritePage(dir_ + "/f.tif", 800);
  ASSERT_TRUE(StartBoard({"--hylafax", Server(), "--outbox", dir_ + "/out", "--inbox",
                          dir_ + "/in"}));
  // On modem 1000 (its tty named, or the scheduler may pick the modem the
  // call goes to), and -m: without it HylaFAX makes the fine page a
  // standard one.
  std::string send =
      "cd " + dir_ + " && sendfax -n -m -h " + sending_modem_ + "@" + Server() + " -d 2000 f.tif >/dev/null";
  ASSERT_EQ(std::system(send.c_str()), 0) << send;
  auto receiver = StartFaxcmd({"r"});
  EXPECT_EQ(LastLine(receiver->ReadAll()), "Receive Ok\r\n") << BoardLog();
  std::vector<FaxPage> sent = ReadTiffPages(dir_ + "/f.tif");
  std::vector<FaxPage> got = ReadTiffPages(dir_ + "/drive/fax/receive.1");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].width, sent[0].width);
  EXPECT_EQ(got[0].rows, sent[0].rows);
  EXPECT_TRUE(got[0].bits == sent[0].bits) << "the received dots differ from those sent";
  EXPECT_FALSE(Exists("drive/fax/receive.2"));
  auto bytes = ReadFile("in/call-0001.txt");
  std::string record(bytes.begin(), bytes.end());
  EXPECT_NE(record.find("far id: \"1000\""), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x8a"), std::string::npos) << record;
}

TEST_F(BoardOnHylafax, AJobToAModemThatIsGoneEndsWithItsResult) {
  pid_t receiving = RecordedPid(1);
  ASSERT_GT(receiving, 0);
  ASSERT_EQ(kill(receiving, SIGTERM), 0);
  CopyTestFax();
  ASSERT_TRUE(StartBoard({"--hylafax", Server(), "--hylafax-modem", sending_modem_,
                          "--hylafax-send-only", "--outbox", dir_ + "/out"}));
  auto sent = Faxcmd({"2000", "testfax.doc"});
  EXPECT_EQ(LastLine(sent.out), Message(board::RESULT_NO_CARRIER)) << sent.out << BoardLog();
  auto bytes = ReadFile("out/fax-0001.txt");
  std::string record(bytes.begin(), bytes.end());
  EXPECT_NE(record.find("hylafax outcome: NO_ANSWER"), std::string::npos) << record;
}

}  // namespace
}  // namespace qxfax::test
