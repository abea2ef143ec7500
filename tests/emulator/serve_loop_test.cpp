// faxboard's loop: a post that wakes the board is answered with no look of
// its own needed, one that never wakes it is answered at the board's next
// look, and the rhythm of those looks follows what the programs do.
#include "emulator/serve_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "emulator/image.h"
#include "emulator/window.h"
#include "platform/linux/board_wake.h"
#include "platform/linux/program_memory.h"
#include "tests/emulator/fake_line.h"

namespace qxfax::test {
namespace {

using emulator::Clock;
using emulator::ServeRhythm;
using Found = ServeRhythm::Found;
using std::chrono::milliseconds;

constexpr uint16_t SEGMENT = 0xD000;

// Lengths that tell the three apart.
constexpr ServeRhythm::Lengths kLengths{milliseconds(15), milliseconds(1), milliseconds(1000)};

struct Event {
  int at_ms;
  Found how;
};

struct RhythmCase {
  const char* what;
  std::vector<Event> events;
  int asked_at_ms;
  bool finishing;
  Clock::duration sleep;
};

const RhythmCase kRhythms[] = {
    {"nothing posted yet", {}, 5, false, kLengths.quiet_look},
    {"a program that wakes the board", {{0, Found::WOKEN}}, 1, false, kLengths.quiet_look},
    {"a post found by looking", {{0, Found::LOOKING}}, 999, false, kLengths.exchange_look},
    {"a second after a post found by looking", {{0, Found::LOOKING}}, 1000, false, kLengths.quiet_look},
    {"each post found by looking holds the exchange's rhythm",
     {{0, Found::LOOKING}, {900, Found::LOOKING}},
     1800, false, kLengths.exchange_look},
    {"a wake-up after posts found by looking",
     {{0, Found::LOOKING}, {2, Found::WOKEN}},
     3, false, kLengths.quiet_look},
    {"an answer given when due changes nothing",
     {{0, Found::AT_DUE}},
     1, false, kLengths.quiet_look},
    {"an answer given when due in an exchange found by looking",
     {{0, Found::LOOKING}, {2, Found::AT_DUE}},
     500, false, kLengths.exchange_look},
    {"the far end finishing", {{0, Found::WOKEN}}, 1, true, kLengths.exchange_look},
};

TEST(ServeRhythm, LooksOftenOnlyWhileAProgramThatDoesNotWakeTheBoardExchanges) {
  auto start = Clock::now();
  for (const RhythmCase& c : kRhythms) {
    ServeRhythm rhythm(kLengths);
    for (const Event& e : c.events) rhythm.Active(start + milliseconds(e.at_ms), e.how);
    EXPECT_EQ(rhythm.Sleep(start + milliseconds(c.asked_at_ms), c.finishing), c.sleep) << c.what;
  }
}

// faxboard's board on a real image served by the loop on a thread, and a
// program's memory over the same image, as faxcmd has it.
class ServeLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-serve-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string path = dir_ + "/memory";
    std::string error;
    image_ = emulator::BoardImage::Open(path, false, SEGMENT, error);
    ASSERT_NE(image_, nullptr) << error;
    window_ = std::make_unique<emulator::Window>(image_->Window(), &image_->Cut());
    window_->Write(board::COMMAND, board::IDLE);
    board_ = std::make_unique<emulator::Board>(*window_, line_, emulator::BoardOptions{}, nullptr);
    setenv("QXFAX_MEMORY", path.c_str(), 1);
    program_ = std::make_unique<linux::ProgramMemory>("test", linux::HintTime::HELD);
  }
  void TearDown() override {
    Stop();
    program_.reset();
    unsetenv("QXFAX_MEMORY");
    board_.reset();
    window_.reset();
    image_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Serves the board with rhythm, waking it through word (nullptr: never).
  void Serve(ServeRhythm::Lengths lengths, uint32_t* word) {
    wait_ = std::make_unique<linux::WakeWait>(word);
    server_ = std::thread([this, lengths] {
      emulator::ServeBoard(*board_, *wait_, ServeRhythm(lengths), stop_, image_->Cut());
    });
  }
  void Stop() {
    if (!server_.joinable()) return;
    stop_ = true;
    // Through the word, so that a board asleep for long hears of the stop.
    std::string error;
    int fd = open((dir_ + "/memory").c_str(), O_RDWR | O_CLOEXEC);
    if (auto sender = linux::WakeSender::Map(fd, error)) sender->Wake(*linux::WakeWindow(SEGMENT));
    close(fd);
    server_.join();
  }
  // Posts code as faxcmd does and returns what stands in COMMAND once the
  // board has answered; woken: the program idles after the post, as faxcmd
  // does, which wakes the board.
  uint8_t Post(uint8_t code, bool woken) {
    program_->WriteByte(SEGMENT, board::COMMAND, code);
    if (woken) linux::WakeAtIdle();
    uint8_t seen = code;
    // Bounded only so that a board that never answers fails the test
    // instead of hanging it.
    for (int i = 0; i < 600'000 && seen == code; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      seen = program_->ReadByte(SEGMENT, board::COMMAND);
    }
    return seen;
  }

  std::string dir_;
  std::unique_ptr<emulator::BoardImage> image_;
  std::unique_ptr<emulator::Window> window_;
  FakeLine line_;
  std::unique_ptr<emulator::Board> board_;
  std::unique_ptr<linux::ProgramMemory> program_;
  std::unique_ptr<linux::WakeWait> wait_;
  std::atomic<bool> stop_ = false;
  std::thread server_;
};

// The board looks by itself only once an hour: what it answers, a wake-up
// brought it.
constexpr ServeRhythm::Lengths kSleepy{std::chrono::hours(1), std::chrono::hours(1), milliseconds(0)};

TEST_F(ServeLoopTest, APostThatWakesTheBoardIsAnsweredWithoutALookOfItsOwn) {
  ASSERT_NE(image_->WakeWord(), nullptr);
  Serve(kSleepy, image_->WakeWord());
  EXPECT_EQ(Post(board::INIT, true), board::GOOD_INIT);
}

TEST_F(ServeLoopTest, APostThatNeverWakesTheBoardIsAnsweredAtItsNextLook) {
  struct Case {
    const char* what;
    uint32_t* word;
  };
  const Case cases[] = {
      {"a board with a wake-up word", image_->WakeWord()},
      {"a board without one", nullptr},
  };
  for (const Case& c : cases) {
    Serve({milliseconds(5), milliseconds(1), milliseconds(1000)}, c.word);
    EXPECT_EQ(Post(board::INIT, false), board::GOOD_INIT) << c.what;
    Stop();
    stop_ = false;
  }
}

}  // namespace
}  // namespace qxfax::test
