// faxboard's IAX2 line without the real clock's fax call: its options,
// the numbers it dials, and where a dialled number goes (a peer board
// first, then the IAX2 peer, the outbox only without one), with a far end
// of our own endpoint that rings and hangs up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/results.h"
#include "emulator/iax2_line.h"
#include "emulator/iax2_line_options.h"
#include "emulator/incoming.h"
#include "emulator/options.h"
#include "emulator/outbox.h"
#include "emulator/peers.h"
#include "emulator/world_line.h"
#include "iax2/endpoint.h"
#include "iax2/udp_line.h"

namespace qxfax::test {
namespace {

using namespace emulator;

ParseOutcome Parse(std::vector<std::string> args, EmulatorOptions& options, std::string& message) {
  args.insert(args.begin(), "faxboard");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

class Iax2LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-iax2line-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes a secret file of mode mode; returns its path.
  std::string Secret(const std::string& text, mode_t mode) {
    std::string path = dir_ + "/secret";
    std::ofstream(path) << text << "\n";
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir_;
};

TEST_F(Iax2LineTest, OptionsNameThePeerTheListeningPortAndWhoTheBoardIs) {
  EmulatorOptions none;
  std::string message;
  ASSERT_EQ(Parse({}, none, message), ParseOutcome::RUN) << message;
  EXPECT_FALSE(none.iax2.enabled);

  EmulatorOptions options;
  ASSERT_EQ(Parse({"--iax2-peer", "pbx.example:4570", "--iax2-listen", "4571", "--iax2-user",
                   "faxboard", "--iax2-secret-file", Secret("s3cret", 0600),
                   "--iax2-caller-name", "Fax Board", "--iax2-caller-number", "0100"},
                  options, message),
            ParseOutcome::RUN)
      << message;
  const auto& iax2 = options.iax2;
  EXPECT_TRUE(iax2.enabled);
  ASSERT_TRUE(iax2.peer);
  EXPECT_EQ(iax2.peer->host, "pbx.example");
  EXPECT_EQ(iax2.peer->port, 4570);
  EXPECT_TRUE(iax2.listen);
  EXPECT_EQ(iax2.settings.listen_address, "127.0.0.1");
  EXPECT_EQ(iax2.settings.listen_port, 4571);
  EXPECT_EQ(iax2.settings.username, "faxboard");
  EXPECT_EQ(iax2.settings.secret, "s3cret");
  // Whoever knows the secret may call; nobody else.
  EXPECT_TRUE(iax2.settings.require_auth);
  EXPECT_EQ(iax2.settings.caller_name, "Fax Board");
  EXPECT_EQ(iax2.settings.caller_number, "0100");

  EmulatorOptions placing;
  ASSERT_EQ(Parse({"--iax2-peer", "10.0.0.5"}, placing, message), ParseOutcome::RUN) << message;
  EXPECT_EQ(placing.iax2.peer->port, iax2::DEFAULT_PORT);
  EXPECT_FALSE(placing.iax2.listen);
  EXPECT_FALSE(placing.iax2.settings.require_auth);

  EmulatorOptions wide;
  ASSERT_EQ(Parse({"--iax2-listen", "0.0.0.0:4569", "--iax2-secret-file", Secret("x", 0600)}, wide,
                  message),
            ParseOutcome::RUN)
      << message;
  EXPECT_EQ(wide.iax2.settings.listen_address, "0.0.0.0");
}

TEST_F(Iax2LineTest, BadOptionsAreRefusedWithTheirReasonAndNeverShowTheSecret) {
  std::string open_secret = dir_ + "/open";
  std::ofstream(open_secret) << "hunter2\n";
  chmod(open_secret.c_str(), 0644);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case kCases[] = {
      {{"--iax2-peer", "pbx:0"}, "--iax2-peer"},
      {{"--iax2-peer", "pbx:65536"}, "--iax2-peer"},
      {{"--iax2-peer", ":4569"}, "--iax2-peer"},
      {{"--iax2-listen", "port"}, "--iax2-listen"},
      {{"--iax2-listen", "127.0.0.1:"}, "--iax2-listen"},
      // Beyond the loopback anyone could make the board answer.
      {{"--iax2-listen", "0.0.0.0:4569"}, "needs --iax2-secret-file"},
      {{"--iax2-peer", "pbx", "--iax2-secret-file", open_secret}, "read by others"},
      {{"--iax2-peer", "pbx", "--iax2-secret-file", dir_ + "/none"}, "--iax2-secret-file"},
      {{"--iax2-peer", "pbx", "--iax2-caller-name", "a\x1b[2Jb"}, "printable"},
      {{"--iax2-user", "board"}, "need --iax2-peer or --iax2-listen"},
      // The line carries fax calls as audio.
      {{"--iax2-peer", "pbx", "--line", "bytes"}, "--line bytes"},
      {{"--iax2-peer", "pbx", "--line", "t38"}, "--line t38"},
  };
  for (const auto& c : kCases) {
    EmulatorOptions options;
    std::string message;
    EXPECT_EQ(Parse(c.args, options, message), ParseOutcome::BAD) << c.args[0] << " " << c.args[1];
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
  }
}

TEST(Iax2NumberTest, TheSeparatorsPeopleWriteGoAndNothingElseOdd) {
  struct Case {
    std::string number;
    std::optional<std::string> dialled;
  };
  const Case kCases[] = {
      {"5550199", "5550199"},
      {"+1 (555) 019-9", "+15550199"},
      {"555.0199/12", "555019912"},
      {"*72#", "*72#"},
      {"fax", "fax"},
      {"", std::nullopt},
      {" - ", std::nullopt},
      {"555,0199", std::nullopt},
      {"555\n0199", std::nullopt},
      {"555@evil", std::nullopt},
      {std::string(40, '1'), std::string(40, '1')},
      {std::string(41, '1'), std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(Iax2Number(c.number), c.dialled) << c.number;
}

// The far end of the IAX2 line: our own endpoint on a port of its own,
// which lets each call ring, notes the number it was called at, and hangs
// up, as a busy fax machine's line would.
class RingingFarEnd {
 public:
  RingingFarEnd() {
    std::string error;
    socket_ = iax2::UdpSocket::Open("127.0.0.1", 0, error);
    EXPECT_TRUE(socket_) << error;
    iax2::LineSettings settings;
    settings.listen_port = socket_->Port();
    endpoint_ = std::make_unique<iax2::Endpoint>(settings);
    endpoint_->Listen(true);
    thread_ = std::thread([this] { Run(); });
  }
  ~RingingFarEnd() {
    stop_ = true;
    thread_.join();
  }
  uint16_t Port() const { return socket_->Port(); }
  std::vector<std::string> Called() {
    std::lock_guard lock(mutex_);
    return called_;
  }

 private:
  void Run() {
    iax2::Pacer pacer(iax2::MonotonicMs());
    std::string error;
    while (!stop_) {
      socket_->ReceiveUntil(pacer.Next(iax2::MonotonicMs()),
                            [this](std::span<const uint8_t> bytes, const iax2::Address& from) {
                              endpoint_->Receive(bytes, from, iax2::MonotonicMs());
                            });
      uint32_t now = iax2::MonotonicMs();
      endpoint_->Poll(now);
      if (endpoint_->State() == iax2::CallState::RINGING) {
        std::lock_guard lock(mutex_);
        called_.push_back(endpoint_->CalledNumber());
        endpoint_->Hangup(now);
      }
      iax2::Flush(*endpoint_, *socket_, error);
    }
  }

  std::unique_ptr<iax2::UdpSocket> socket_;
  std::unique_ptr<iax2::Endpoint> endpoint_;
  std::mutex mutex_;
  std::vector<std::string> called_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// Our board's line: a peer board listening as 5552 in the peers' folder, an
// IAX2 line dialling at the far end above, the outbox.
class DispatchTest : public Iax2LineTest {
 protected:
  void SetUp() override {
    Iax2LineTest::SetUp();
    std::string error;
    folder_.emplace(dir_ + "/peers");
    ASSERT_TRUE(folder_->Prepare(error)) << error;
    auto inbox = Inbox::Prepare(dir_ + "/far-inbox", error);
    ASSERT_TRUE(inbox) << error;
    far_inbox_.emplace(*inbox);
    far_context_.own_id = MakeStationId("FAR BOARD");
    far_context_.inbox = &*far_inbox_;
    peer_ = std::make_unique<PeerListener>(folder_->SocketPath("5552"), MakeStationId("FAR BOARD"),
                                           far_queue_, nullptr);
    peer_->SetFaxLine(&far_context_);
    ASSERT_TRUE(peer_->Start(error)) << error;
    outbox_ = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox_) << error;
    context_.own_id = MakeStationId("NEAR BOARD");
    // The far end hangs up before T.30 would read the pages.
    context_.set_pages = [](const std::string& stem, std::vector<uint8_t>, std::time_t,
                            const SentStretch&, std::string&) -> std::optional<SentSet> {
      return SentSet{stem + ".tif", 1, 1};
    };
    context_.report = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      report_.push_back(line);
    };
    line_ = std::make_unique<WorldLine>(*outbox_, *folder_, own_queue_, MakeStationId("NEAR BOARD"),
                                        std::nullopt, context_.report);
    line_->SetFaxLine(&context_);
  }
  void TearDown() override {
    line_.reset();
    iax2_.reset();
    if (peer_) peer_->Stop();
    Iax2LineTest::TearDown();
  }
  void PlugIax2(uint16_t port) {
    Iax2LineOptions options;
    options.enabled = true;
    options.peer = iax2::HostPort{"127.0.0.1", port};
    options.settings.peer = "127.0.0.1:" + std::to_string(port);
    std::string error;
    iax2_ = Iax2Line::Start(options, 600, nullptr, own_queue_, context_.report, error);
    ASSERT_TRUE(iax2_) << error;
    line_->SetIax2Line(iax2_.get());
  }
  bool Reported(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (const auto& line : report_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Dials number and hands over a document; returns the far end's answer
  // to the last block (failure: the dial's result when there is no far end).
  std::optional<bool> Send(const std::string& number, uint8_t& failure) {
    auto far = line_->Dial(CallInfo{number, "", ""}, failure);
    if (!far) return std::nullopt;
    std::vector<uint8_t> header(61, ' '), block(200, 0x41);
    far->Header(header);
    far->Block(block);
    bool taken = far->Finish();
    failure = far->FailureResult();
    return taken;
  }

  std::optional<PeerFolder> folder_;
  std::optional<Inbox> far_inbox_;
  FaxReceiveContext far_context_;
  IncomingQueue far_queue_;
  std::unique_ptr<PeerListener> peer_;
  std::optional<Outbox> outbox_;
  FaxSendContext context_;
  IncomingQueue own_queue_;
  std::unique_ptr<WorldLine> line_;
  std::unique_ptr<Iax2Line> iax2_;
  std::mutex mutex_;
  std::vector<std::string> report_;
};

TEST_F(DispatchTest, APeerBoardFirstThenTheIax2PeerAndTheOutboxOnlyWithoutOne) {
  RingingFarEnd far_end;
  PlugIax2(far_end.Port());

  // A number a peer board has is that board's, IAX2 line or not.
  uint8_t failure = 0;
  auto peer_call = line_->Dial(CallInfo{"5552", "", ""}, failure);
  ASSERT_TRUE(peer_call);
  EXPECT_TRUE(Reported("connected to the peer board of \"5552\""));
  peer_call->Abandon(board::RESULT_PHASE_D, "the test is over");
  peer_call.reset();

  // Any other number rings at the IAX2 peer, as dialled there, and its
  // hang-up before answering is no carrier; the outbox keeps the fax's
  // copy, not a fax that went.
  auto taken = Send("555-0199", failure);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(*taken);
  EXPECT_EQ(failure, board::RESULT_NO_CARRIER);
  EXPECT_EQ(far_end.Called(), std::vector<std::string>{"5550199"});
  EXPECT_FALSE(Reported("goes to the outbox"));

  // A number the IAX2 peer must not be given goes nowhere.
  EXPECT_FALSE(Send("555,0199", failure).has_value());
  EXPECT_EQ(failure, board::RESULT_NO_DIAL_TONE);
  EXPECT_EQ(far_end.Called().size(), 1u);

  // Without the IAX2 line, the outbox takes it.
  line_->SetIax2Line(nullptr);
  failure = 0;
  auto stored = line_->Dial(CallInfo{"5550199", "", ""}, failure);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(Reported("no peer has \"5550199\": the fax goes to the outbox"));
}

TEST_F(DispatchTest, APeerThatRejectsTheCallIsNoCarrierAndABoardStoppingIsNoDialTone) {
  // A far end not listening rejects every NEW.
  std::string error;
  auto socket = iax2::UdpSocket::Open("127.0.0.1", 0, error);
  ASSERT_TRUE(socket) << error;
  iax2::LineSettings settings;
  settings.listen_port = socket->Port();
  iax2::Endpoint refusing(settings);
  std::atomic<bool> stop = false;
  std::thread far([&] {
    iax2::Pacer pacer(iax2::MonotonicMs());
    std::string why;
    while (!stop) {
      socket->ReceiveUntil(pacer.Next(iax2::MonotonicMs()),
                           [&](std::span<const uint8_t> bytes, const iax2::Address& from) {
                             refusing.Receive(bytes, from, iax2::MonotonicMs());
                           });
      iax2::Flush(refusing, *socket, why);
    }
  });
  PlugIax2(socket->Port());
  uint8_t failure = 0;
  auto taken = Send("5550100", failure);
  stop = true;
  far.join();
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(*taken);
  EXPECT_EQ(failure, board::RESULT_NO_CARRIER);
  EXPECT_TRUE(Reported("rejected"));

  // A line that has stopped places no call.
  iax2_->Stop();
  taken = Send("5550100", failure);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(*taken);
  EXPECT_EQ(failure, board::RESULT_NO_DIAL_TONE);
}

}  // namespace
}  // namespace qxfax::test
