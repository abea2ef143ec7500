// faxboard dialling its relay link through a bridge that takes each
// connection and drops it at once, as a proxy or a serial server does while
// the DOS side behind it is not up: it tries again after a pause and says
// so once, instead of dialling as fast as the bridge closes.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/relay_serve.h"

namespace qxfax::emulator {
namespace {

using namespace std::chrono_literals;

// Listens on the loopback and closes every connection it takes, counting them.
class DroppingBridge {
 public:
  DroppingBridge() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, 10) <= 0) continue;
        int taken = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (taken < 0) continue;
        ::close(taken);
        ++taken_;
      }
    });
  }
  ~DroppingBridge() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int Port() const { return port_; }
  int Taken() const { return taken_.load(); }

 private:
  int fd_ = -1;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> taken_{0};
  std::thread thread_;
};

TEST(ServeRelayed, ABridgeThatDropsEachConnectionIsDialledAgainAfterAPauseAndSaidOnce) {
  DroppingBridge bridge;
  ASSERT_GT(bridge.Port(), 0);
  std::string error;
  auto port = RelayPort::Make("tcp:127.0.0.1:" + std::to_string(bridge.Port()), error);
  ASSERT_TRUE(port) << error;

  std::mutex mutex;
  std::vector<std::string> said;
  std::atomic<bool> stop{false};
  bool board_made = false;
  std::thread serving([&] {
    ServeRelayed(
        *port,
        [&](Window&) {
          board_made = true;
          return std::unique_ptr<Board>();
        },
        stop, [&](const std::string& line) {
          std::lock_guard lock(mutex);
          said.push_back(line);
        });
  });
  constexpr auto kWatched = 1200ms;
  std::this_thread::sleep_for(kWatched);
  stop = true;
  serving.join();

  // At a quarter second between tries, five or six in the time watched;
  // without the pause a loopback bridge takes thousands.
  EXPECT_GE(bridge.Taken(), 2);
  EXPECT_LE(bridge.Taken(), 8);
  EXPECT_FALSE(board_made);
  std::lock_guard lock(mutex);
  const std::string dropped = "waiting for the relay at tcp:127.0.0.1:" + std::to_string(bridge.Port()) +
                              " (the connection closes before the relay answers)";
  EXPECT_EQ(std::count(said.begin(), said.end(), dropped), 1) << ::testing::PrintToString(said);
  EXPECT_LE(said.size(), 2u) << ::testing::PrintToString(said);
}

}  // namespace
}  // namespace qxfax::emulator
