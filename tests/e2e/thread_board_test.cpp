// The built faxcmd over a real memory image, against a small board that
// plays its side of one transmission or one reception from a thread.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/codes.h"
#include "board/mailbox.h"
#include "faxcmd/faxcmd.h"
#include "platform/linux/memory_image.h"
#include "tests/support/faxcmd_output.h"
#include "tests/support/image_file.h"

#ifndef FAXCMD_PATH
#error "the build passes the path of the faxcmd binary"
#endif

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using namespace qxfax::board;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t SEGMENT = 0xC800;

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 13 + i / 199 + seed) & 0xFF);
  return bytes;
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary home for one run: the memory image, the drive with
// \fax\config.fax, the working directory.
class FaxcmdRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/faxcmd-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    drive_ = root_ / "drive";
    fs::create_directories(drive_ / "fax");
    std::string error;
    memory_ = CreateMemoryImage((root_ / "memory").string(), error);
    ASSERT_NE(memory_, nullptr) << error;
    // Hold the window as faxboard does: a window nobody holds is no board.
    board_lock_ = open((root_ / "memory").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(board_lock_, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(SEGMENT) * 16;
    lock.l_len = MAILBOX_LENGTH;
    ASSERT_EQ(fcntl(board_lock_, F_OFD_SETLK, &lock), 0);
    const char signature[] = "VESTO";
    for (uint16_t i = 0; i < 5; ++i) memory_->WriteByte(SEGMENT, i, static_cast<uint8_t>(signature[i]));
    // Record bytes 4 to 23 hold the station identifier reversed.
    Bytes config(130, 0);
    const std::string id = "QX-FAX STATION 42   ";
    for (int i = 0; i < 20; ++i) config[static_cast<std::size_t>(23 - i)] = static_cast<uint8_t>(id[static_cast<std::size_t>(i)]);
    WriteFile(drive_ / "fax" / "config.fax", config);
    station_id_ = id;
  }

  void TearDown() override {
    stop_ = true;
    if (board_.joinable()) board_.join();
    memory_.reset();
    if (board_lock_ >= 0) close(board_lock_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs the binary with args; returns what it wrote on standard output.
  // With reader_gone, nobody reads its standard output at all.
  std::string RunFaxcmd(const std::vector<std::string>& args, int& status,
                        bool reader_gone = false) {
    std::string binary = FAXCMD_PATH;
    std::vector<std::string> argv_text{binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string memory_env = "QXFAX_MEMORY=" + (root_ / "memory").string();
    std::string drive_env = "QXFAX_DRIVE=" + drive_.string();
    std::string path_env = "PATH=/usr/bin:/bin";
    std::vector<char*> envp{memory_env.data(), drive_env.data(), path_env.data(), nullptr};
    std::string workdir = root_.string();
    std::string error_file = (root_ / "stderr.txt").string();

    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    if (reader_gone) close(out[0]);
    pid_t child = fork();
    if (child == 0) {
      // Only calls that are safe after fork in a threaded process.
      struct sigaction default_action {};
      default_action.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &default_action, nullptr);  // whatever ran the tests
      int null_in = open("/dev/null", O_RDONLY);
      dup2(null_in, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      int errors = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(errors, STDERR_FILENO);
      if (!reader_gone) close(out[0]);
      close(out[1]);
      if (chdir(workdir.c_str()) != 0) _exit(127);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    std::string output;
    if (!reader_gone) {
      char buffer[4096];
      ssize_t n;
      while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
      close(out[0]);
    }
    waitpid(child, &status, 0);
    return output;
  }

  // The board side: waits for a code other than the one it last wrote and
  // hands it to act, which returns the answer (or nothing for IDLE).
  template <typename Act>
  void StartBoard(Act act) {
    // The code standing before the program starts is read here, not in the
    // thread: a thread that starts late would take the program's INIT for
    // it and never answer.
    uint8_t before = Mailbox(*memory_, SEGMENT).ReadCommand();
    board_ = std::thread([this, act, before]() mutable {
      Mailbox window(*memory_, SEGMENT);
      uint8_t last = before;
      while (!stop_) {
        uint8_t code = window.ReadCommand();
        if (code == last) {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          continue;
        }
        last = act(window, code);
        if (last != code) window.PostCommand(last);
      }
    });
  }

  fs::path root_;
  fs::path drive_;
  std::string station_id_;
  std::unique_ptr<linux::MappedMemory> memory_;
  int board_lock_ = -1;
  std::thread board_;
  std::atomic<bool> stop_{false};
};

TEST_F(FaxcmdRun, SendsAFileInBlocksThroughTheWindow) {
  const Bytes letter = Pattern(5000, 1);
  WriteFile(root_ / "letter.txt", letter);

  // Filled by the board thread; read after the program has ended.
  std::string number, header;
  Bytes received;
  int headers = 0;
  StartBoard([&](Mailbox& w, uint8_t code) -> uint8_t {
    auto take_block = [&] {
      uint16_t n = w.ReadWord(BLOCK_LENGTH);
      std::span<uint8_t> block = w.Direct(DATA_BUFFER, n);
      received.insert(received.end(), block.begin(), block.end());
    };
    switch (code) {
      case INIT: return GOOD_INIT;
      case XMIT_INIT: {
        for (uint16_t i = TEXT_AREA; w.Read(i) != 0 && i < TEXT_AREA + TEXT_AREA_LENGTH; ++i)
          number += static_cast<char>(w.Read(i));
        return BOARD_ACK;
      }
      case PC_ACK:
        if (headers++ == 0) {
          for (uint16_t i = 0; i < TEXT_AREA_LENGTH; ++i) header += static_cast<char>(w.Read(TEXT_AREA + i));
        } else {
          take_block();
        }
        return LOAD_DATA;
      case EOT:
        take_block();
        w.Write(RESULT, 0x00);
        return BOARD_ACK;
      default: return code;  // IDLE is not answered
    }
  });

  int status = 0;
  std::string output = RunFaxcmd({"5551234", "letter.txt"}, status);
  stop_ = true;
  board_.join();

  // The header and three blocks, the last of them with EOT.
  EXPECT_EQ(output, SendTrace(letter.size()));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(number, "5551234");
  EXPECT_EQ(header, std::string(32, ' ') + station_id_ + std::string(9, ' '));
  EXPECT_EQ(received, letter);
}

TEST_F(FaxcmdRun, ReceivesTwoStretchesIntoNumberedFiles) {
  const Bytes first = Pattern(DATA_BUFFER_LENGTH, 2), second = Pattern(700, 3), third = Pattern(1234, 4);
  // A file from an earlier run is replaced from its first byte.
  WriteFile(drive_ / "fax" / "receive.1", Bytes(9000, 0xEE));

  std::string announced;
  int acks = 0;
  StartBoard([&](Mailbox& w, uint8_t code) -> uint8_t {
    auto deliver = [&](const Bytes& block) {
      w.CopyIn(DATA_BUFFER, block);
      w.WriteWord(BLOCK_LENGTH, static_cast<uint16_t>(block.size()));
    };
    switch (code) {
      case INIT: return GOOD_INIT;
      case IDLE:
        if (acks > 0) return IDLE;  // the closing IDLE
        // The call comes in once the program waits for one.
        while (!stop_ && w.Read(RECEIVE_SETTING) != 1) std::this_thread::sleep_for(std::chrono::microseconds(50));
        return RECV_INIT;
      case PC_ACK:
        switch (acks++) {
          case 0:
            for (uint16_t i = 0; i < STATION_ID_LENGTH; ++i) announced += static_cast<char>(w.Read(TEXT_AREA + i));
            deliver(first);
            return LOAD_DATA;
          case 1: deliver(second); return EOP;
          case 2: deliver(third); w.Write(RESULT, 0x8A); return EOT;
          default: return BOARD_ACK;
        }
      default: return code;
    }
  });

  int status = 0;
  std::string output = RunFaxcmd({"r"}, status);
  stop_ = true;
  board_.join();

  EXPECT_EQ(output, ReceiveTrace({first.size() + second.size(), third.size()}));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(announced, station_id_);
  Bytes stretch1 = first;
  stretch1.insert(stretch1.end(), second.begin(), second.end());
  EXPECT_EQ(ReadFile(drive_ / "fax" / "receive.1"), stretch1);
  EXPECT_EQ(ReadFile(drive_ / "fax" / "receive.2"), third);
  EXPECT_FALSE(fs::exists(drive_ / "fax" / "receive.3"));
}

// The tail is rebuilt from the arguments; one longer than DOS allows, or one
// with no blank behind the number, still resets the board and ends with the
// usage text.
TEST_F(FaxcmdRun, ArgumentsThatNameNothingToDoGetTheUsageText) {
  const std::vector<std::vector<std::string>> kArgs = {
      {},
      {"5551234"},
      {"r", std::string(124, 'x')},     // a tail of 128 bytes, one more than DOS gives
  };
  // Should a run take its arguments for a reception after all, a call comes
  // in and fails at once, so the run ends with a message that is not the
  // usage text.
  std::atomic<int> inits{0};
  board_ = std::thread([this, &inits] {
    Mailbox w(*memory_, SEGMENT);
    while (!stop_) {
      uint8_t code = w.ReadCommand();
      if (code == INIT) {
        ++inits;
        w.PostCommand(GOOD_INIT);
      } else if (code == IDLE && w.Read(RECEIVE_SETTING) == 1) {
        w.Write(RECEIVE_SETTING, 0);
        w.PostCommand(RECV_INIT);
      } else if (code == PC_ACK) {
        w.PostCommand(ERROR);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (const auto& args : kArgs) {
    int status = 0;
    std::string output = RunFaxcmd(args, status);
    std::string reset = ResetTrace();
    EXPECT_EQ(output.substr(0, reset.size()), reset) << args.size();
    EXPECT_EQ(output.substr(reset.size()).rfind("Usage: faxcmd", 0), 0u) << output;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), faxcmd::FAXCMD_EXIT_STATUS);
  }
  stop_ = true;
  board_.join();
  EXPECT_EQ(inits.load(), static_cast<int>(kArgs.size()));
}

TEST_F(FaxcmdRun, WithoutAMemoryImageSaysWhereOnStandardErrorAndEndsWithItsMessage) {
  fs::remove(root_ / "memory");
  int status = 0;
  std::string output = RunFaxcmd({"5551234", "letter.txt"}, status);
  EXPECT_EQ(output, "Fax board could not be located\r\n");
  Bytes said = ReadFile(root_ / "stderr.txt");
  std::string line(said.begin(), said.end());
  EXPECT_NE(line.find((root_ / "memory").string()), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), faxcmd::FAXCMD_EXIT_STATUS);
}

// A reader that has gone away (faxcmd r | head -1) must not kill the run in
// the middle of an exchange: the fax still goes out, the status stays the same.
TEST_F(FaxcmdRun, AStandardOutputNobodyReadsDoesNotStopTheRun) {
  WriteFile(root_ / "letter.txt", Pattern(100, 5));
  std::atomic<bool> last_block_taken{false};
  StartBoard([&](Mailbox&, uint8_t code) -> uint8_t {
    switch (code) {
      case INIT: return GOOD_INIT;
      case XMIT_INIT: return BOARD_ACK;
      case PC_ACK: return LOAD_DATA;
      case EOT:
        last_block_taken = true;
        return BOARD_ACK;
      default: return code;
    }
  });

  int status = 0;
  RunFaxcmd({"5551234", "letter.txt"}, status, true);
  stop_ = true;
  board_.join();

  EXPECT_TRUE(last_block_taken);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), faxcmd::FAXCMD_EXIT_STATUS);
}

}  // namespace
}  // namespace qxfax::test
