// One faxboard serving two relayed windows, each played from its DOS end
// over a link of its own: each window's fax goes out under its own number,
// and each number is answered as its own window's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/options.h"
#include "emulator/peers.h"
#include "emulator/relay_links.h"
#include "emulator/setup.h"
#include "tests/relay/dos_relay_stand_in.h"

namespace qxfax::test {
namespace {

using namespace board;
using emulator::StationId;

// Long enough for a loaded machine; a window that works answers at once.
constexpr int WAIT_MS = 20000;

std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The program's side of a transmission over the stand-in, as faxcmd makes
// it; returns the board's answers in order, stopping at the first
// unexpected one.
std::vector<uint8_t> Send(DosRelayStandIn& dos, const std::string& number,
                          const std::vector<uint8_t>& data) {
  // The answers grow by one for each Post, so a caller can tell from the length and the last entry
  // how far the transmission came. An unexpected answer is included before the return.
  std::vector<uint8_t> answers;
  answers.push_back(dos.Post(INIT, WAIT_MS));
  if (answers.back() != GOOD_INIT) return answers;
  dos.Write(COMMAND, IDLE);
  dos.Write(SETTING_7, 0);
  dos.Write(SETTING_8, 0);
  // The number goes over as text ended by a zero byte, so "300" is written as four bytes.
  std::vector<uint8_t> dial(number.begin(), number.end());
  dial.push_back(0);
  dos.CopyIn(TEXT_AREA, dial);
  answers.push_back(dos.Post(XMIT_INIT, WAIT_MS));
  if (answers.back() != BOARD_ACK) return answers;
  std::vector<uint8_t> header(TEXT_AREA_LENGTH, ' ');
  dos.CopyIn(TEXT_AREA, header);
  answers.push_back(dos.Post(PC_ACK, WAIT_MS));
  if (answers.back() != LOAD_DATA) return answers;
  std::size_t at = 0;
  for (;;) {
    // Only a block shorter than DATA_BUFFER_LENGTH ends the loop. A full block is posted with
    // PC_ACK and must draw LOAD_DATA, and a shorter one is posted with EOT. When the data is an
    // exact multiple of the buffer, one more round runs with n at 0, so the EOT still goes out.
    std::size_t n = std::min<std::size_t>(DATA_BUFFER_LENGTH, data.size() - at);
    dos.CopyIn(DATA_BUFFER, std::span(data).subspan(at, n));
    dos.WriteWord(BLOCK_LENGTH, static_cast<uint16_t>(n));
    at += n;
    answers.push_back(dos.Post(n == DATA_BUFFER_LENGTH ? PC_ACK : EOT, WAIT_MS));
    if (n < DATA_BUFFER_LENGTH || answers.back() != LOAD_DATA) return answers;
  }
}

// The program's side of a reception over the stand-in, as faxcmd makes it;
// returns the bytes received, empty when the call did not come whole.
std::vector<uint8_t> Receive(DosRelayStandIn& dos) {
  if (dos.Post(INIT, WAIT_MS) != GOOD_INIT) return {};
  dos.Write(COMMAND, IDLE);
  dos.Write(RECEIVE_SETTING, 1);
  // Here the board speaks first: after RECEIVE_SETTING is written the program posts nothing, and
  // waits for COMMAND to turn from IDLE to RECV_INIT.
  if (dos.Await(IDLE, WAIT_MS) != RECV_INIT) return {};
  std::vector<uint8_t> local(20, 'L');
  dos.CopyIn(TEXT_AREA, local);
  std::vector<uint8_t> got;
  for (;;) {
    uint8_t answer = dos.Post(PC_ACK, WAIT_MS);
    if (answer != LOAD_DATA && answer != EOP && answer != EOT) return {};
    // The length lies low byte first, and the shift binds tighter than the OR: 0x2C followed by
    // 0x01 gives 300. The next line caps it at DATA_BUFFER_LENGTH, so a wrong length cannot make
    // the copy run past the buffer.
    uint16_t length = static_cast<uint16_t>(dos.Read(BLOCK_LENGTH) | dos.Read(BLOCK_LENGTH + 1) << 8);
    auto block = dos.Bytes(DATA_BUFFER, std::min<uint16_t>(length, DATA_BUFFER_LENGTH));
    got.insert(got.end(), block.begin(), block.end());
    // The block is appended before this check, so bytes that come with EOT count as well.
    // LOAD_DATA and EOP both go round again, which runs the pages together in got.
    if (answer == EOT) {
      dos.Post(PC_ACK, WAIT_MS);
      dos.Write(COMMAND, IDLE);
      return got;
    }
  }
}

// Byte i is (i + 1) * seed modulo 256. The seed must be odd for 0xFF to turn up: with seed 3 it
// first stands at i = 84, since 85 * 3 = 255, while an even seed yields even bytes alone.
std::vector<uint8_t> Document(std::size_t length, uint8_t seed) {
  std::vector<uint8_t> data(length);
  // 0xFF among them: the nullmodem's escape must carry it as data.
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * seed + seed);
  return data;
}

class RelayedWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/relayed-windows-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  // The order matters: the serving thread uses windows_, so it is stopped and joined before they
  // go, and the windows were made from setup_, so they go before it. The folder with the sockets
  // and outbox is removed last. The thread is not joinable when Serve gave up early or was not
  // called.
  void TearDown() override {
    stop_ = true;
    if (serving_.joinable()) serving_.join();
    windows_.reset();
    setup_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Serves the windows of extra (each "--relay SETTING,number=N" after
  // the first's), the first on first with --number 201.
  void Serve(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"faxboard",  "--relay",  first_.Setting(), "--number",
                                     "201",       "--line",   "bytes",          "--pages",
                                     "none",      "--outbox", dir_ + "/outbox", "--peers",
                                     dir_ + "/peers", "--memory", dir_ + "/memory", "--quiet"};
    for (const auto& link : extra) {
      args.push_back("--relay");
      args.push_back(link);
    }
    // The pointers lead into the strings of args, so they are gathered only once args has stopped
    // growing; a later push_back could move the strings and leave them dangling.
    std::vector<const char*> argv;
    for (const auto& arg : args) argv.push_back(arg.c_str());
    std::string message;
    ASSERT_EQ(emulator::ParseOptions(static_cast<int>(argv.size()), argv.data(), options_, message),
              emulator::ParseOutcome::RUN)
        << message;
    std::string error;
    setup_ = emulator::SetUp(options_, error);
    ASSERT_TRUE(setup_) << error;
    windows_ = emulator::RelayWindows::Make(options_, *setup_, error);
    ASSERT_TRUE(windows_) << error;
    serving_ = std::thread([this] { windows_->Serve(stop_); });
  }

  std::string dir_;
  DosRelayStandIn first_;
  DosRelayStandIn second_;
  emulator::EmulatorOptions options_;
  std::unique_ptr<emulator::Setup> setup_;
  std::unique_ptr<emulator::RelayWindows> windows_;
  // Shared between the test's thread, which sets it in TearDown, and the serving thread, which was
  // handed it by Serve.
  std::atomic<bool> stop_ = false;
  std::thread serving_;
};

TEST_F(RelayedWindowsTest, EachWindowsFaxGoesOutUnderItsOwnNumber) {
  ASSERT_GE(first_.Port(), 0);
  ASSERT_GE(second_.Port(), 0);
  emulator::PeerFolder peers(dir_ + "/peers");
  std::string error;
  ASSERT_TRUE(peers.Prepare(error)) << error;
  // Declared ahead of the listener that is handed it, so it is destroyed after the listener. The
  // listener is started before the board serves, so that 300 can be dialled as soon as a window
  // comes up.
  emulator::IncomingQueue far_queue;
  emulator::PeerListener far(peers.SocketPath("300"), emulator::MakeStationId("FAR 300"),
                             far_queue, {});
  ASSERT_TRUE(far.Start(error)) << error;
  Serve({second_.Setting() + ",number=202"});
  ASSERT_TRUE(first_.Come(WAIT_MS));
  ASSERT_TRUE(second_.Come(WAIT_MS));

  struct Window {
    DosRelayStandIn& dos;
    const char* number;
    std::vector<uint8_t> data;
  };
  // The window added through extra sends first and the one under --number second, so a board that
  // gave out numbers by order of use would fail here. The documents differ in length and seed,
  // which shows up data that crossed over.
  Window windows[] = {{second_, "202", Document(DATA_BUFFER_LENGTH + 300, 7)},
                      {first_, "201", Document(900, 3)}};
  for (auto& window : windows) {
    auto answers = Send(window.dos, "300", window.data);
    // The third answer asks for the first block, each full block draws another LOAD_DATA, and the
    // closing short one BOARD_ACK. One full block and a rest therefore give GOOD_INIT, BOARD_ACK,
    // LOAD_DATA, LOAD_DATA, BOARD_ACK.
    std::vector<uint8_t> want = {GOOD_INIT, BOARD_ACK, LOAD_DATA};
    for (std::size_t i = 0; i < window.data.size() / DATA_BUFFER_LENGTH; ++i) {
      want.push_back(LOAD_DATA);
    }
    want.push_back(BOARD_ACK);
    EXPECT_EQ(answers, want) << window.number;
    // Send itself filled this area with spaces after the dialling, so a name found here was
    // written later, from the board's side.
    EXPECT_EQ(Text(window.dos.Bytes(TEXT_AREA, 7)), "FAR 300") << window.number;
    auto call = far_queue.Take();
    ASSERT_TRUE(call) << window.number;
    EXPECT_EQ(call->caller, emulator::MakeStationId(window.number));
    ASSERT_EQ(call->stretches.size(), 1u);
    EXPECT_EQ(call->stretches[0], window.data) << window.number;
  }
  far.Stop();

  // Each number is answered by its own window, under its own name.
  for (const char* number : {"201", "202"}) {
    emulator::PeerLine line;
    ASSERT_EQ(emulator::DialPeer(peers.SocketPath(number), emulator::MakeStationId("TEST"),
                                 emulator::LineKind::BYTES, line, {}),
              emulator::DialResult::CONNECTED)
        << number;
    // A connected line leaves its descriptor to the caller. It is closed before the check, which
    // needs only the name already held in line.
    close(line.fd);
    EXPECT_EQ(line.remote, emulator::MakeStationId(number));
  }
}

TEST_F(RelayedWindowsTest, ACallToEachNumberReachesItsOwnWindow) {
  ASSERT_GE(first_.Port(), 0);
  ASSERT_GE(second_.Port(), 0);
  Serve({second_.Setting() + ",number=202"});
  ASSERT_TRUE(first_.Come(WAIT_MS));
  ASSERT_TRUE(second_.Come(WAIT_MS));
  emulator::PeerFolder peers(dir_ + "/peers");
  struct Window {
    DosRelayStandIn& dos;
    const char* number;
    std::vector<uint8_t> data;
  };
  // Both calls wait before either window takes its own.
  Window windows[] = {{first_, "201", Document(DATA_BUFFER_LENGTH + 40, 5)},
                      {second_, "202", Document(700, 9)}};
  for (auto& window : windows) {
    // The caller's end lives for one round of the loop, so each call is finished and let go before
    // any window reads it. The board has to hold the whole fax until Receive asks for it.
    std::unique_ptr<emulator::FarEnd> far;
    ASSERT_EQ(emulator::DialPeer(peers.SocketPath(window.number), emulator::MakeStationId("CALLER"),
                                 far, {}),
              emulator::DialResult::CONNECTED)
        << window.number;
    std::vector<uint8_t> header(TEXT_AREA_LENGTH, ' ');
    ASSERT_TRUE(far->Header(header));
    // Unlike Send, this loop sends no empty block after a document that fills its last one; Finish
    // marks the end.
    for (std::size_t at = 0; at < window.data.size(); at += DATA_BUFFER_LENGTH) {
      std::size_t n = std::min<std::size_t>(DATA_BUFFER_LENGTH, window.data.size() - at);
      ASSERT_TRUE(far->Block(std::span(window.data).subspan(at, n)));
    }
    ASSERT_TRUE(far->Finish()) << window.number;
  }
  for (auto& window : windows) {
    EXPECT_EQ(Receive(window.dos), window.data) << window.number;
  }
}

}  // namespace
}  // namespace qxfax::test
