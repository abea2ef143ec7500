// The real line: the outbox's files and records, and two peer boards
// handing a document across their sockets.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/mailbox.h"
#include "board/results.h"
#include "emulator/incoming.h"
#include "emulator/outbox.h"
#include "emulator/peers.h"
#include "emulator/world_line.h"

namespace qxfax::test {
namespace {

using namespace emulator;

// A file that isn't there reads as an empty string, so a search in a missing record finds nothing
// and the expectation fails. Binary mode keeps the NUL and the line ends of a stored document.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives only an empty directory; each test makes the outbox or peers' folder it needs. The path is
// kept short because the peers' socket paths lie under it, and Linux allows such a path 108 bytes.
class LineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-line-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

// Two boards of the peers' folder: a far one listening as 5552, and our line
// that reaches it, with our outbox beside.
class PeerLineTest : public LineTest {
 protected:
  // The base comes first because every path here is built on dir_. The far board is listening
  // before our line exists, so a test can dial at once.
  void SetUp() override {
    LineTest::SetUp();
    std::string error;
    folder_ = std::make_unique<PeerFolder>(dir_ + "/peers");
    ASSERT_TRUE(folder_->Prepare(error)) << error;
    far_ = std::make_unique<PeerListener>(folder_->SocketPath("5552"), MakeStationId("FAR BOARD"),
                                          far_queue_, nullptr);
    ASSERT_TRUE(far_->Start(error)) << error;
    outbox_ = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox_) << error;
    line_ = std::make_unique<WorldLine>(*outbox_, *folder_, own_queue_, MakeStationId("NEAR BOARD"),
                                        std::nullopt, nullptr);
  }
  // Taken down in the reverse order: our line, then the far listener, then the directory that
  // holds its socket. TearDown also runs when SetUp stopped early, hence the check on far_. Tests
  // that stopped the listener themselves stop it a second time here.
  void TearDown() override {
    line_.reset();
    if (far_) far_->Stop();
    LineTest::TearDown();
  }

  std::unique_ptr<PeerFolder> folder_;
  // Declared before far_, which is given it: members are destroyed in reverse order, so the queue
  // outlives the listener.
  IncomingQueue far_queue_;
  std::unique_ptr<PeerListener> far_;
  std::optional<Outbox> outbox_;
  IncomingQueue own_queue_;
  std::unique_ptr<WorldLine> line_;
};

// One call is carried through and the other is cut, both open at the same time, to show what each
// leaves on disk.
TEST_F(LineTest, TheOutboxKeepsExactBytesAndARecord) {
  std::string error;
  auto outbox = Outbox::Prepare(dir_ + "/outbox", error);
  ASSERT_TRUE(outbox) << error;
  // The number, then the settings at INIT, then those at XMIT_INIT, as the record's lines below
  // tell them apart.
  CallInfo info{"5552", "6=0f", "7=00"};
  auto first = outbox->Open(StoredKind::FAX, info, MakeStationId("REMOTE"), nullptr);
  // Opened before the first is finished, so the second has to find a free name while fax-0001 is
  // still in use.
  auto second = outbox->Open(StoredKind::FAX, info, MakeStationId("REMOTE"), nullptr);
  ASSERT_TRUE(first && second);
  std::string header(61, 'h');
  // The length is given because the NUL would otherwise end the string: eight letters and a space,
  // CR, LF, NUL and 0xFF make 12, the count the record must show.
  std::string data = std::string("line one\r\n\0\xff", 12);
  ASSERT_TRUE(first->Header(std::span(reinterpret_cast<const uint8_t*>(header.data()), 61)));
  ASSERT_TRUE(first->Block(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size())));
  ASSERT_TRUE(first->Finish());
  second->Abandon(board::RESULT_PHASE_D, "cut");
  first.reset();
  second.reset();

  // The file holds the blocks alone. The 61 header bytes go to the record, quoted, and not in
  // front of the data.
  EXPECT_EQ(ReadFile(dir_ + "/outbox/fax-0001.bin"), data);
  std::string record = ReadFile(dir_ + "/outbox/fax-0001.txt");
  for (const char* line : {"number: \"5552\"", "bytes: 12", "result: 0x00 Transmit Ok",
                           "settings at INIT: 6=0f", "settings at XMIT_INIT: 7=00"}) {
    EXPECT_NE(record.find(line), std::string::npos) << line << " in\n" << record;
  }
  EXPECT_NE(record.find("header: \"" + header + "\""), std::string::npos) << record;
  // What the user is sent is nobody else's to read.
  for (const char* name : {"fax-0001.bin", "fax-0001.txt", "fax-0002.bin", "fax-0002.txt"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/outbox/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  // Two calls never share a file.
  EXPECT_NE(ReadFile(dir_ + "/outbox/fax-0002.txt").find("result: 0x86 Phase D error"),
            std::string::npos);
}

// The outbox is checked as the peers' folder is: another user's folder,
// or a link to one, would receive the user's faxes.
TEST_F(LineTest, AnOutboxThatIsNotTheUsersAloneIsRefused) {
  // The makers are plain function pointers, which only lambdas without captures convert to; that
  // is why the link's target is passed in as a parameter.
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& elsewhere);
    const char* says;
  };
  const Case kCases[] = {
      {"link", [](const std::string& path, const std::string& elsewhere) {
         ASSERT_EQ(symlink(elsewhere.c_str(), path.c_str()), 0);
       }, "symbolic link"},
      {"open", [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
         // mkdir's mode is cut by the umask and chmod's is not, so the folder is 0755 whatever the
         // umask of the run.
         ASSERT_EQ(chmod(path.c_str(), 0755), 0);
       }, "open to other users"},
      {"file", [](const std::string& path, const std::string&) {
         std::ofstream(path) << "x";
       }, "not a directory"},
  };
  std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  for (const auto& c : kCases) {
    std::string path = dir_ + "/" + c.name;
    c.make(path, elsewhere);
    std::string error;
    EXPECT_FALSE(Outbox::Prepare(path, error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // The link's target must still be empty: the refusal has to come before anything is written
  // through the link.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

  // One that is missing is made for the user alone.
  std::string error;
  ASSERT_TRUE(Outbox::Prepare(dir_ + "/made", error)) << error;
  struct stat st {};
  // lstat doesn't follow a link, so this shows that a real directory was made at the path itself.
  ASSERT_EQ(lstat((dir_ + "/made").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Only root may give a folder away, so other users skip this. The mode is a private 0700, which
// leaves the owner as the one thing to refuse it for.
TEST_F(LineTest, AnotherUsersOutboxIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  std::string path = dir_ + "/theirs";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  std::string error;
  EXPECT_FALSE(Outbox::Prepare(path, error));
  EXPECT_NE(error.find("another user"), std::string::npos) << error;
}

TEST_F(LineTest, ADialledNumberIsQuotedInTheReportAsInTheRecord) {
  std::string error;
  auto outbox = Outbox::Prepare(dir_ + "/outbox", error);
  ASSERT_TRUE(outbox) << error;
  // This folder is never prepared and nothing listens in it, so any number dialled here must end
  // up in the outbox.
  PeerFolder folder(dir_ + "/peers");
  IncomingQueue queue;
  std::vector<std::string> report;
  WorldLine line(*outbox, folder, queue, MakeStationId("NEAR"), std::nullopt,
                 [&report](const std::string& text) { report.push_back(text); });
  uint8_t failure = 0;
  // The number starts with an escape sequence that would colour a terminal and a newline that
  // would break the record's line.
  auto call = line.Dial(CallInfo{"\x1b[31m\n5553", "", ""}, failure);
  ASSERT_TRUE(call);
  EXPECT_TRUE(call->Finish());
  call.reset();
  // Each control character becomes a backslash, an x and two hexadecimal digits: ESC turns into
  // \x1b and the newline into \x0a, while the printable characters stay as they are.
  const std::string quoted = "\"\\x1b[31m\\x0a5553\"";
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], "no peer has " + quoted + ": the fax goes to the outbox");
  EXPECT_NE(ReadFile(dir_ + "/outbox/fax-0001.txt").find("number: " + quoted + "\n"),
            std::string::npos);
}

TEST_F(LineTest, PeerNumbersStayInsideTheirFolder) {
  struct Case {
    const char* number;
    bool peer;
  };
  // A number becomes part of a socket's path, so slashes, dots and spaces are refused, while the
  // dialling signs + - * # pass. The last two cases stand on either side of the limit: 40 digits
  // are taken, 41 are not.
  const Case kCases[] = {
      {"5552", true},  {"+1-555*0#", true}, {"", false},    {"../5552", false},
      {"55/52", false}, {"5 552", false},   {"5552.sock", false},
      {"1234567890123456789012345678901234567890", true},
      {"12345678901234567890123456789012345678901", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsPeerNumber(c.number), c.peer) << c.number;
}

// Follows one document from our line to the far queue, then shows the two other ways a dial can
// go: busy while that document waits, and to the outbox when nobody has the number.
TEST_F(PeerLineTest, APeerTakesTheDocumentAndIsBusyUntilItsProgramHasIt) {
  uint8_t failure = 0;
  auto call = line_->Dial(CallInfo{"5552", "", ""}, failure);
  ASSERT_TRUE(call);
  std::vector<uint8_t> document(3000);
  // The factor 31 is odd, so the values repeat only every 256 bytes, and a lost or shifted byte
  // shows in the comparison.
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<uint8_t>(i * 31);
  std::vector<uint8_t> header(61, ' ');
  ASSERT_TRUE(call->Header(header));
  ASSERT_TRUE(call->Block(std::span(document).first(board::DATA_BUFFER_LENGTH)));
  // The document is longer than one buffer, so the rest goes as a second block. The far side must
  // join the two into a single stretch.
  ASSERT_TRUE(call->Block(std::span(document).subspan(board::DATA_BUFFER_LENGTH)));
  ASSERT_TRUE(call->Finish());
  auto remote = call->RemoteId();
  // Identifiers are 20 characters wide, filled up with blanks on the right, so the 9 of the name
  // are followed by 11 blanks.
  EXPECT_EQ(std::string(remote.begin(), remote.end()), "FAR BOARD           ");
  call.reset();

  // Its program has not taken the call yet: the line is busy.
  auto again = line_->Dial(CallInfo{"5552", "", ""}, failure);
  EXPECT_FALSE(again);
  EXPECT_EQ(failure, board::RESULT_BUSY);

  // Taking the call out of the queue is what the far board's program would do. It carries our
  // station identifier as its caller.
  auto taken = far_queue_.Take();
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::string(taken->caller.begin(), taken->caller.end()), "NEAR BOARD          ");
  ASSERT_EQ(taken->stretches.size(), 1u);
  EXPECT_EQ(taken->stretches[0], document);
  // Without KeepPeerCopies, a document that a peer took leaves nothing in the outbox.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/outbox/fax-0001.bin"));

  // A number no peer has goes to the outbox, under the dialled number.
  auto stored = line_->Dial(CallInfo{"5553", "", ""}, failure);
  ASSERT_TRUE(stored);
  auto stored_remote = stored->RemoteId();
  EXPECT_EQ(std::string(stored_remote.begin(), stored_remote.end()), "5553                ");
  EXPECT_TRUE(stored->Finish());
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/outbox/fax-0001.bin"));
  far_->Stop();
  // Stopping the listener also removes its socket file, so the number no longer appears in the
  // folder.
  EXPECT_FALSE(std::filesystem::exists(folder_->SocketPath("5552")));
}

// Where the board sets pages, a fax to a peer also leaves its bytes and a
// record in the sender's outbox, under the peer's identifier; the peer gets
// the document all the same.
TEST_F(PeerLineTest, APeerCallLeavesACopyInTheOutboxWhenPagesAreSet) {
  std::vector<std::string> stored;
  // The callback collects the stems, which are paths without an extension, so one entry stands for
  // both the .bin and the .txt.
  outbox_->SetOnStored([&](const StoredDocument& document) { stored.push_back(document.stem); });
  // Set before the dial, so that the copy covers the call from its header on.
  line_->KeepPeerCopies(true);

  uint8_t failure = 0;
  auto call = line_->Dial(CallInfo{"5552", "", ""}, failure);
  ASSERT_TRUE(call);
  std::vector<uint8_t> document(2500, 'd');
  ASSERT_TRUE(call->Header(std::vector<uint8_t>(61, ' ')));
  ASSERT_TRUE(call->Block(std::span(document).first(board::DATA_BUFFER_LENGTH)));
  ASSERT_TRUE(call->Block(std::span(document).subspan(board::DATA_BUFFER_LENGTH)));
  ASSERT_TRUE(call->Finish());
  call.reset();

  auto taken = far_queue_.Take();
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->stretches.size(), 1u);
  EXPECT_EQ(taken->stretches[0], document);
  EXPECT_EQ(ReadFile(dir_ + "/outbox/fax-0001.bin"), std::string(document.begin(), document.end()));
  std::string record = ReadFile(dir_ + "/outbox/fax-0001.txt");
  EXPECT_NE(record.find("remote id: \"FAR BOARD           \""), std::string::npos) << record;
  EXPECT_NE(record.find("result: 0x00 Transmit Ok"), std::string::npos) << record;
  // Exactly one entry: the copy is reported once, not once for each block.
  EXPECT_EQ(stored, std::vector<std::string>{dir_ + "/outbox/fax-0001"});
  far_->Stop();
}

TEST_F(PeerLineTest, APeerInACallOfItsOwnIsBusy) {
  uint8_t failure = 0;
  far_queue_.SetInCall(true);
  // A refused dial must leave no trace: the same number is reached below as soon as the far
  // board's own call is over.
  EXPECT_FALSE(line_->Dial(CallInfo{"5552", "", ""}, failure));
  EXPECT_EQ(failure, board::RESULT_BUSY);
  far_queue_.SetInCall(false);
  auto call = line_->Dial(CallInfo{"5552", "", ""}, failure);
  EXPECT_TRUE(call);
}

// A peer that answers and then reads nothing more, as a faxboard that was
// sent SIGSTOP: what it is sent fills its socket, and a sender that waits
// for room waits for ever.
class FrozenPeer {
 public:
  // Plays just enough of a peer to be dialled: it takes one connection, reads a greeting of 21
  // bytes and answers with 21, an A and a 20-character identifier. After that it reads nothing and
  // keeps the connection open.
  explicit FrozenPeer(const std::string& path) {
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts a path that is too long and still ends it with a NUL, so sun_path is never
    // overrun.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bound_ = bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(listen_fd_, 1) == 0;
    if (!bound_) return;
    // The accept blocks until somebody connects, so it runs on its own thread and leaves the
    // test's thread free to dial.
    thread_ = std::thread([this] {
      fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      uint8_t hello[21];
      if (fd_ < 0 || read(fd_, hello, sizeof hello) != sizeof hello) return;
      std::string answer = "A" + std::string(20, 'F');
      (void)!write(fd_, answer.data(), answer.size());
    });
  }
  // The thread uses both descriptors, so it is joined before they are closed. The join waits for
  // the accept to return, so a bound peer has to have been dialled before it goes.
  ~FrozenPeer() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    close(listen_fd_);
  }
  bool Bound() const { return bound_; }
  // Thaws it for good: its end closes, and a send stuck on it ends.
  void Release() { shutdown(fd_, SHUT_RDWR); }

 private:
  int listen_fd_ = -1;
  int fd_ = -1;
  bool bound_ = false;
  std::thread thread_;
};

// A peer that stops reading ends the call, with a report line, at the
// board's stop or after a bounded wait; the copy's record says how.
TEST_F(PeerLineTest, AFrozenPeerEndsTheCallAtAStopOrAfterItsWait) {
  struct Case {
    bool stop;
    const char* says;
  };
  const Case kCases[] = {
      {true, "hanging up on the peer board: faxboard is stopping"},
      {false, "the peer board took nothing for 5 s; hanging up"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    // Each case has its own number and so its own socket. The same counter names the record: the
    // first case dials 5561 and leaves fax-0001, the second dials 5562 and leaves fax-0002.
    std::string number = "556" + std::to_string(++n);
    FrozenPeer peer(folder_->SocketPath(number));
    ASSERT_TRUE(peer.Bound());
    std::vector<std::string> report;
    std::atomic<bool> stop = false;
    // A line of the test's own, because the fixture's has neither a report callback nor a stop
    // flag.
    WorldLine line(*outbox_, *folder_, own_queue_, MakeStationId("NEAR BOARD"), std::nullopt,
                   [&report](const std::string& text) { report.push_back(text); }, &stop);
    line.KeepPeerCopies(true);
    uint8_t failure = 0;
    auto call = line.Dial(CallInfo{number, "", ""}, failure);
    ASSERT_TRUE(call) << number;
    // Raised only once the call is up, so that the sending is what the stop has to end, not the
    // dialling.
    stop = c.stop;
    std::vector<uint8_t> block(board::DATA_BUFFER_LENGTH, 'd');
    // Far more than any socket holds.
    auto sending = std::async(std::launch::async, [&] {
      for (int i = 0; i < 10000; ++i) {
        if (!call->Block(block)) return true;
      }
      return false;
    });
    // 60 seconds leave ample room for the 5-second wait of the second case, even on a slow
    // machine.
    bool ended = sending.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // A future from std::async waits for its task when it is destroyed, so a send that is still
    // stuck must be freed here, or the test itself would hang.
    if (!ended) peer.Release();
    // get is called only when the send ended in time; otherwise the expectation fails without
    // waiting.
    EXPECT_TRUE(ended && sending.get()) << number;
    // As the board ends a call whose far end is gone.
    call->Abandon(board::RESULT_PHASE_D, "the far end hung up");
    call.reset();
    std::string record = ReadFile(dir_ + "/outbox/fax-000" + std::to_string(n) + ".txt");
    // The record has the reason given to Abandon. The line's own reason for hanging up goes to the
    // report, which is checked next.
    EXPECT_NE(record.find("result: 0x86 Phase D error (the far end hung up)"), std::string::npos)
        << record;
    EXPECT_NE(std::find(report.begin(), report.end(), c.says), report.end()) << c.says;
    peer.Release();
  }
}

// The first listener is still running when the second asks for the same socket path, so the second
// must be turned away with a reason instead of replacing it.
TEST_F(LineTest, ASecondBoardCannotTakeALiveNumber) {
  PeerFolder folder(dir_ + "/peers");
  std::string error;
  ASSERT_TRUE(folder.Prepare(error)) << error;
  IncomingQueue queue;
  PeerListener first(folder.SocketPath("5552"), MakeStationId("ONE"), queue, nullptr);
  ASSERT_TRUE(first.Start(error)) << error;
  PeerListener second(folder.SocketPath("5552"), MakeStationId("TWO"), queue, nullptr);
  EXPECT_FALSE(second.Start(error));
  EXPECT_NE(error.find("already has the number"), std::string::npos) << error;
}

}  // namespace
}  // namespace qxfax::test
