// Two demokits in two terminals, each on a faxboard of its own, the boards
// on one peers' folder: the one on board A transmits testfax.doc to board
// B's number, the one on board B receives it, and between the boards runs a
// real T.30 call. What B's demokit stores is A's pages dot for dot.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/pages/fax_pages.h"
#include "tests/tmux/harness.h"

namespace qxfax::tmuxtest {
namespace {

// A board with its folder and the files demokit reads, and demokit on it.
struct Station {
  Station(const std::string& peers, const std::string& number, const std::string& id,
          const std::string& line) {
    WriteFile(dir / "config.fax", std::vector<uint8_t>(134, 0));
    WriteFile(dir / "testfax.doc", ReadFile(std::string(EXAMPLES_DIR) + "/testfax.doc"));
    board.emplace(dir, std::vector<std::string>{"--number", number, "--peers", peers,
                                                "--station-id", id, "--line", line});
  }
  // Starts demokit and chooses the menu entry keys lead to.
  void Choose(const std::string& arguments, std::initializer_list<std::string> keys) {
    session.emplace(dir, arguments);
    session->WaitFor([](const Lines& s) { return Shows(s, "Press Any Key To Continue"); });
    session->Keys({"x"});
    session->WaitFor([](const Lines& s) { return Shows(s, "Receive a Fax"); });
    session->Keys(keys);
  }

  Scratch dir;
  std::optional<Faxboard> board;
  std::optional<Session> session;
};

std::string Screen(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Whether the info row names the far end after "FAX ID:".
bool Identified(const Lines& s, const std::string& id) {
  std::string row = RowOf(s, 18);
  std::size_t label = row.find("FAX ID:");
  return label != std::string::npos && row.find(id, label) != std::string::npos;
}

TEST(DemokitCallInTmux, ADemokitReceivesTheFaxAnotherTransmits) {
  for (const char* line : {"fax", "t38"}) {
    SCOPED_TRACE(line);
    Scratch peers;
    Station a(peers.Path(), "5551", "BOARD A", line);
    Station b(peers.Path(), "5552", "BOARD B", line);
    ASSERT_FALSE(a.board->Ready().empty());
    ASSERT_FALSE(b.board->Ready().empty());
    // B waits for the call first: the third entry, one up from the first.
    b.Choose("5550", {"Up", "Enter"});
    b.session->WaitFor([](const Lines& s) { return Shows(s, "Waiting for RECV_INIT"); });
    a.Choose("5552", {"Down", "Enter"});

    // Each demokit names the far end after "FAX ID:" at its end and clears
    // the screen soon after: both are watched at once.
    bool a_named = false, b_named = false, a_left = false, b_left = false;
    Lines a_screen, b_screen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!((a_named || a_left) && (b_named || b_left)) &&
           std::chrono::steady_clock::now() < deadline) {
      a_screen = a.session->Screen();
      b_screen = b.session->Screen();
      a_named = a_named || Identified(a_screen, "BOARD B");
      b_named = b_named || Identified(b_screen, "BOARD A");
      a_left = Shows(a_screen, "TTY=");
      b_left = Shows(b_screen, "TTY=");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(a_named) << Screen(a_screen);
    EXPECT_TRUE(b_named) << Screen(b_screen);
    Lines a_after = a.session->WaitForExit();
    EXPECT_EQ(RowOf(a_after, 0), "EXIT=0") << Screen(a_after);
    Lines b_after = b.session->WaitForExit();
    EXPECT_EQ(RowOf(b_after, 0), "EXIT=0") << Screen(b_after);

    auto pages = test::ReadTiffPages(a.dir / "outbox/fax-0001.tif");
    ASSERT_GT(pages.size(), 1u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::string name = b.dir / ("recvfax." + std::to_string(p + 1));
      auto received = test::ReadTiffPages(name);
      ASSERT_EQ(received.size(), 1u) << name;
      EXPECT_EQ(received[0].width, pages[p].width) << name;
      EXPECT_EQ(received[0].rows, pages[p].rows) << name;
      EXPECT_TRUE(received[0].bits == pages[p].bits) << name << " differs from page " << p + 1;
    }
    struct stat st {};
    EXPECT_NE(stat((b.dir / ("recvfax." + std::to_string(pages.size() + 1))).c_str(), &st), 0)
        << "a page more than A sent";
  }
}

}  // namespace
}  // namespace qxfax::tmuxtest
