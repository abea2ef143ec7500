// faxboard's IAX2 line against a real HylaFAX (tools/hylafax-local), each
// way: faxcmd's fax dialled straight at one of HylaFAX's iaxmodems lands in
// its recvq with the outbox's dots and our TSI as sender; a fax sendfax
// submits goes out on an iaxmodem of the test's own, whose server is the
// board's listening port, and faxcmd r takes it dot for dot. Each test
// brings the server up and takes it down, every process by its PID, also
// when it fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "hylafax/client.h"
#include "hylafax/received_queue.h"
#include "tests/hylafax/local_server.h"
#include "tests/interop/faxboard_interop.h"
#include "tests/interop/interop_fixture.h"

namespace qxfax::test {
namespace {

using Clock = std::chrono::steady_clock;

// A modem of the test's own beside the script's two: the script's modems
// call each other, and a fax out of HylaFAX to the board needs a modem
// whose IAX2 server is the board. Its tty is the instance's with a letter
// the script's modems never take, its port and the board's a free pair of
// those the instance leaves to its client.
constexpr const char* OWN_LETTER = "Z";
constexpr const char* OWN_NUMBER = "3000";
// faxgetty says this in its status file once the modem is set up.
constexpr const char* IDLE = "Running and idle";
constexpr double READY_S = 60;
// iaxmodem rejects every call as "Busy" for 5 s after an ATZ or ATH0, and
// faxgetty's set-up of the modem ends with them as it writes IDLE: a call
// before this much has gone by is turned away.
constexpr auto BUSY_OUT = std::chrono::seconds(6);

// Returns the lines of text that start with key, the key left off.
std::string Field(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, key.size(), key) == 0) return line.substr(at + key.size());
  }
  return "";
}

// Returns what a command printed on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

class FaxboardHylafax : public FaxboardInterop {
 protected:
  void SetUp() override {
    FaxboardInterop::SetUp();
    ASSERT_EQ(geteuid(), 0u) << "tools/hylafax-local must run as root";
    ASSERT_TRUE(Installed("iaxmodem", "iaxmodem"));
    ASSERT_TRUE(Installed("sendfax", "hylafax-client"));
    ASSERT_TRUE(std::filesystem::exists("/usr/sbin/faxgetty")) << "install Debian's hylafax-server";
    // HylaFAX's daemons drop to the uucp user: the spool cannot lie in the
    // fixture's private folder.
    folder_ = ::testing::TempDir() + "qxfax-iax-hylafax-" + std::to_string(getpid());
    spool_ = folder_ + "/spool";
    std::string error;
    ASSERT_TRUE(server_.Up(folder_, error)) << error;
    const LocalRecord& record = server_.record();
    ASSERT_GE(record.spare_last - record.spare_first, 1) << "an instance with no ports to spare";
    own_tty_ = record.tty_prefix + OWN_LETTER;
    // The instance leaves its spare ports to us but checks neither them nor
    // our tty: a killed run's own modem may hold them still.
    auto line = ClaimLine(record.spare_first, record.spare_last,
                          [&](uint16_t) { return "/dev/" + own_tty_; }, error);
    ASSERT_TRUE(line) << error;
    line_ = std::move(*line);
    own_modem_port_ = line_.modem_port();
    board_listen_port_ = line_.our_port();
  }

  void TearDown() override {
    getty_.Stop();
    modem_.Stop();
    std::string error;
    // faxq's faxsend may hold our tty's lock too: it goes with the server.
    EXPECT_TRUE(server_.Down(error)) << error;
    if (own_modem_) {
      // iaxmodem leaves its link and faxgetty or faxsend its lock when they
      // are killed; the holder may take a moment more to be gone.
      std::string link = "/dev/" + own_tty_;
      if (std::filesystem::is_symlink(link) && !std::filesystem::exists(link))
        std::filesystem::remove(link);
      std::string lock = "/var/lock/LCK.." + own_tty_;
      auto holder_gone = [&] {
        std::string holder = ReadText(lock);
        holder.erase(0, holder.find_first_not_of(" \n"));
        return holder.empty() || !std::filesystem::exists("/proc/" + std::to_string(std::atoi(holder.c_str())));
      };
      if (std::filesystem::exists(lock) && WaitFor(holder_gone, 5)) std::filesystem::remove(lock);
    }
    FaxboardInterop::TearDown();
  }

  // Brings up an iaxmodem whose server is the board's listening port, and
  // a faxgetty on it in the script's spool with the script's settings under
  // its own name and number; returns once faxgetty says it is idle.
  void StartOwnModem() {
    std::string config = folder_ + "/" + own_tty_;
    {
      std::ofstream out(config);
      out << "device /dev/" << own_tty_ << "\n"
          << "owner uucp:dialout\nmode 660\n"
          << "port " << own_modem_port_ << "\n"
          << "refresh 0\n"
          << "server 127.0.0.1:" << board_listen_port_ << "\n"
          << "peername qxfaxmodemh\nsecret qxfaxsecreth\n"
          << "cidname qxfax modem h\ncidnumber " << OWN_NUMBER << "\n"
          << "codec slinear\n";
    }
    // The script's settings for its first modem, but our number.
    const std::string first = server_.record().modems[0].tty;
    std::ifstream theirs(spool_ + "/etc/config." + first);
    ASSERT_TRUE(theirs) << "the script wrote no config." << first;
    std::string ours = spool_ + "/etc/config." + own_tty_;
    {
      std::ofstream out(ours);
      std::string line;
      while (std::getline(theirs, line)) {
        if (line.rfind("FAXNumber:", 0) == 0 || line.rfind("LocalIdentifier:", 0) == 0) continue;
        out << line << "\n";
      }
      out << "FAXNumber:\t\t" << OWN_NUMBER << "\n"
          << "LocalIdentifier:\t\"" << OWN_NUMBER << "\"\n";
    }
    std::string chown = "chown uucp:uucp " + ours;
    ASSERT_EQ(std::system(chown.c_str()), 0);
    std::string error;
    // iaxmodem reads /etc/iaxmodem/<name>; a name that climbs out of there
    // reaches our folder, so nothing of ours is written under /etc.
    ASSERT_TRUE(modem_.Start({"iaxmodem", "../.." + config}, folder_, config + ".log", error)) << error;
    own_modem_ = true;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_symlink("/dev/" + own_tty_); }, 10))
        << ReadText(config + ".log");
    ASSERT_TRUE(getty_.Start({"/usr/sbin/faxgetty", "-q", spool_, own_tty_}, folder_,
                             folder_ + "/own-faxgetty.log", error))
        << error;
    ASSERT_TRUE(WaitFor([&] { return Status(own_tty_).find(IDLE) != std::string::npos; }, READY_S))
        << Status(own_tty_) << ReadText(folder_ + "/own-faxgetty.log");
    // Idle since the status file was written, and long enough for the
    // busy-out to be over.
    auto written = std::filesystem::last_write_time(spool_ + "/status/" + own_tty_);
    auto left = written + BUSY_OUT - std::filesystem::file_time_type::clock::now();
    if (left.count() > 0) std::this_thread::sleep_for(left);
  }

  std::string Status(const std::string& tty) { return ReadText(spool_ + "/status/" + tty); }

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

  // HylaFAX's log of its sessions and the script's iaxmodems' log, for a
  // failure message.
  std::string SessionLogs() {
    std::string text = "--- iaxmodem.log\n" + ReadText(folder_ + "/iaxmodem.log");
    for (const auto& entry : std::filesystem::directory_iterator(spool_ + "/log"))
      text += "--- " + entry.path().string() + "\n" + ReadText(entry.path().string());
    return text;
  }

  std::string folder_;
  std::string spool_;
  LocalServer server_;
  std::string own_tty_;
  uint16_t own_modem_port_ = 0;
  uint16_t board_listen_port_ = 0;
  bool own_modem_ = false;
  Child getty_;
};

TEST_F(FaxboardHylafax, FaxcmdDialsHylafaxsModemAndTheFaxLandsInRecvqDotForDotWithOurTsi) {
  ASSERT_NO_FATAL_FAILURE(StartOwnModem());
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out", "--station-id", "+1 555 0100", "--iax2-peer",
                          "127.0.0.1:" + std::to_string(own_modem_port_)}));
  // A page of text: a short call.
  std::string text = "A FAX FROM FAXBOARD TO HYLAFAX\r\n\r\nOne page of text, set by the board.\r\n";
  WriteFile("short.doc", std::vector<uint8_t>(text.begin(), text.end()));
  auto start = Clock::now();
  auto sent = Faxcmd({OWN_NUMBER, "short.doc"});
  std::printf("faxcmd to HylaFAX: %.1f s\n", Seconds(start));
  std::string record = Text("out/fax-0001.txt");
  PrintCall("faxcmd to HylaFAX", record);
  EXPECT_EQ(LastLine(sent.out), "Transmit Ok\r\n") << record << BoardLog() << SessionLogs();
  std::string error;
  auto ours = ReadTiff(dir_ + "/out/fax-0001.tif", error);
  ASSERT_FALSE(ours.empty()) << error;

  auto client = Connect();
  ASSERT_TRUE(client);
  hylafax::ReceivedQueue queue(*client);
  std::optional<hylafax::ReceivedFax> received;
  // faxgetty may still be closing the file.
  WaitFor([&] {
    auto faxes = queue.List(error);
    if (faxes)
      for (const auto& fax : *faxes)
        if (!fax.receiving) received = fax;
    return received.has_value();
  }, 30);
  ASSERT_TRUE(received) << "nothing in recvq: " << error << SessionLogs();
  EXPECT_EQ(received->pages, ours.size());
  EXPECT_EQ(received->sender, "+1 555 0100");
  ASSERT_TRUE(queue.Fetch(received->name, dir_ + "/fetched.tif", error)) << error;
  auto theirs = ReadTiff(dir_ + "/fetched.tif", error);
  ASSERT_EQ(theirs.size(), ours.size()) << error;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(i + 1);
    // HylaFAX keeps what came, in whatever coding: every row is ours.
    EXPECT_TRUE(SameRows(theirs[i], ours[i], 0, true));
  }
  std::string faxinfo = Output("/usr/sbin/faxinfo " + spool_ + "/recvq/" + received->name);
  EXPECT_EQ(Field(faxinfo, "Sender: "), "+1 555 0100") << faxinfo;
  EXPECT_EQ(Field(faxinfo, "Pages: "), std::to_string(ours.size())) << faxinfo;
  EXPECT_NE(record.find("far id: \"" + std::string(OWN_NUMBER) + "\""), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x00 Transmit Ok"), std::string::npos) << record;
}

TEST_F(FaxboardHylafax, SendfaxThroughHylafaxsModemReachesFaxcmdRDotForDot) {
  ASSERT_NO_FATAL_FAILURE(StartOwnModem());
  ASSERT_TRUE(StartBoard({"--outbox", dir_ + "/out", "--inbox", dir_ + "/in", "--station-id",
                          "+1 555 0200", "--iax2-listen", std::to_string(board_listen_port_)}));
  Bitmap page = PatternPage(3, 800);
  std::string error;
  ASSERT_TRUE(WriteTiff(dir_ + "/f.tif", {page}, error)) << error;
  auto start = Clock::now();
  // On our modem, whatever other modem is free; fine, as the page is
  // (without -m HylaFAX sets it anew at 98 lines an inch, a letter long).
  std::string send = "cd " + dir_ + " && sendfax -n -m -h " + own_tty_ + "@" + server_.Server() + " -d " +
                     OWN_NUMBER + " f.tif >/dev/null";
  ASSERT_EQ(std::system(send.c_str()), 0) << send;
  std::string record = WaitForRecord("in/call-0001.txt");
  std::printf("HylaFAX to faxboard: %.1f s\n", Seconds(start));
  PrintCall("HylaFAX to faxboard", record);

  auto got = Faxcmd({"r"});
  EXPECT_EQ(LastLine(got.out), "Receive Ok\r\n") << got.out << BoardLog() << SessionLogs();
  auto pages = ReadTiff(dir_ + "/drive/fax/receive.1", error);
  ASSERT_EQ(pages.size(), 1u) << error << SessionLogs();
  // No tag line in the script's settings: the page comes as it went.
  EXPECT_TRUE(SameRows(pages[0], page, 0, true)) << SessionLogs();
  EXPECT_FALSE(Exists("drive/fax/receive.2"));
  EXPECT_NE(record.find("far id: \"" + std::string(OWN_NUMBER) + "\""), std::string::npos) << record;
  EXPECT_NE(record.find("pages: 1\n"), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x8a Recieve Ok"), std::string::npos) << record;
}

}  // namespace
}  // namespace qxfax::test
