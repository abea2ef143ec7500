#include "emulator/relay_serve.h"

#include <poll.h>

#include <string>
#include <thread>


namespace qxfax::emulator {

namespace {

using namespace std::chrono;

// DOSBox refuses connections until it listens; a try every quarter second
// finds it soon after, at no cost worth naming.
constexpr auto CONNECT_AGAIN = milliseconds(250);
// How long a wait for the line's bytes may last while the Board is quiet;
// an answer due sooner cuts it short.
constexpr int QUIET_WAIT_MS = 5;
// What the report says of a connection closed before the relay answered.
constexpr const char* DROPPED = "the connection closes before the relay answers";

void Say(const Report& report, const std::string& line) {
  if (report) report(line);
}

}  // namespace

void ServeRelayed(RelayPort& port, const BoardMaker& make_board, const std::atomic<bool>& stop,
                  const Report& report) {
  RelayWindow relay;
  std::unique_ptr<Board> board;
  std::vector<uint8_t> in, out;
  // Why the last try found no relay; said once, not at every try.
  std::string last_error;
  auto wait_again = [&](const std::string& error) {
    if (error != last_error) Say(report, "waiting for the relay at " + port.Name() + " (" + error + ")");
    last_error = error;
    std::this_thread::sleep_for(CONNECT_AGAIN);
  };
  while (!stop.load()) {
    if (port.Fd() < 0) {
      std::string error;
      if (!port.Connect(error)) {
        wait_again(error);
        continue;
      }
      if (last_error != DROPPED) Say(report, "connected to " + port.Name() + "; waiting for the relay's window");
      relay.Connected();
    }

    int wait_ms = QUIET_WAIT_MS;
    if (board) {
      if (auto due = board->NextDue()) {
        auto left = duration_cast<milliseconds>(*due - Clock::now()).count();
        wait_ms = static_cast<int>(left < 0 ? 0 : left < wait_ms ? left : wait_ms);
      }
    }
    pollfd wait{port.Fd(), POLLIN, 0};
    ::poll(&wait, 1, wait_ms);

    in.clear();
    bool open = port.Read(in);
    auto now = Clock::now();
    auto event = relay.Feed(in, now);
    if (event == RelayWindow::Event::UP) {
      board.reset();
      relay.ComeUp();
      board = make_board(relay.BoardWindow());
      Say(report, "the relay's window is in step; serving");
      last_error.clear();
    } else if (event == RelayWindow::Event::RESYNC) {
      Say(report, "the relay lost its place; windows brought back in step");
    }
    if (!open) {
      bool was_up = relay.Up();
      // The call in progress ends as on a board switched off.
      board.reset();
      relay.Disconnected();
      if (was_up) {
        Say(report, "the link to " + port.Name() + " is gone");
        last_error.clear();
      } else {
        // A bridge that takes the connection and drops it before any relay
        // answers (a proxy whose DOSBox is not up yet) would otherwise be
        // dialled again at once, and again, as fast as it closes.
        wait_again(DROPPED);
      }
      continue;
    }
    if (board && relay.Up()) {
      // An answer goes out with whatever the Board does next at once.
      while (board->Poll(now)) now = Clock::now();
    }
    out.clear();
    relay.Outgoing(out, now);
    if (!out.empty() && !port.Write(out)) {
      Say(report, "the link to " + port.Name() + " is gone");
      board.reset();
      relay.Disconnected();
    }
  }
  board.reset();
  port.Close();
}

}  // namespace qxfax::emulator
