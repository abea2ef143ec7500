// Where a board keeps its faxes when told nothing, and qxfax-list: a fax
// sent and a call that came with the board land in the state folder, not
// beside the image, and the listing shows both, one line each, as a table
// and as JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "board/results.h"
#include "emulator/outbox.h"
#include "tests/e2e/end_to_end.h"

namespace qxfax::test {
namespace {

using nlohmann::json;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ListingTest : public EndToEnd {
 protected:
  struct Listed {
    std::string out;
    int status;
  };
  // Runs qxfax-list with args, its default folders under the test's state.
  Listed List(std::vector<std::string> args) {
    args.insert(args.begin(), QXFAX_LIST_PATH);
    Process list(Process::Setup{args, {"XDG_STATE_HOME=" + State(), "HOME=/nonexistent"}, dir_,
                                dir_ + "/list.err"});
    list.CloseInput();
    std::string out = list.ReadAll();
    return {out, list.Wait()};
  }
  std::string State() const { return dir_ + "/state"; }

  // A board told nothing of where to keep faxes: a fax sent to it, and a
  // call that came with it of a TIFF page and a text.
  void SendAndReceive() {
    WriteFile("page.txt", {'H', 'i', '\r', '\n'});
    Process render(Process::Setup{{FAXRENDER_PATH, dir_ + "/page.txt", dir_ + "/page.tif"}, {},
                                  dir_, dir_ + "/render.err"});
    ASSERT_EQ(render.Wait(), 0) << Slurp(dir_ + "/render.err");
    WriteFile("note.txt", {'n', 'o', 't', 'e'});
    Process board(Process::Setup{{FAXBOARD_PATH, "--memory", dir_ + "/memory", "--remote-id",
                                  "QX LIST CALLER", "--incoming", dir_ + "/page.tif",
                                  dir_ + "/note.txt"},
                                 {"XDG_STATE_HOME=" + State()}, dir_, dir_ + "/board.log"});
    ASSERT_EQ(board.ReadLine(60000).rfind("ready ", 0), 0u) << BoardLog();
    WriteFile("letter.txt", std::vector<uint8_t>(3000, 'x'));
    Run sent = Faxcmd({"5552", "letter.txt"});
    EXPECT_NE(sent.out.find("Transmit Ok"), std::string::npos) << sent.out;
    board.Signal(SIGTERM);
    ASSERT_EQ(board.Wait(), 0) << BoardLog();
  }
};

TEST_F(ListingTest, ABoardToldNothingKeepsItsFaxesInTheStateFolder) {
  ASSERT_NO_FATAL_FAILURE(SendAndReceive());
  std::string kept = State() + "/qxfax";
  struct stat st {};
  ASSERT_EQ(lstat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Slurp(kept + "/outbox/fax-0001.bin"), std::string(3000, 'x'));
  EXPECT_EQ(Slurp(kept + "/inbox/call-0001/page-001.tif"), Slurp(dir_ + "/page.tif"));
  EXPECT_EQ(Slurp(kept + "/inbox/call-0001/part-001.bin"), "note");
  EXPECT_TRUE(std::filesystem::exists(kept + "/inbox/call-0001/page-001.png"));
  // Nothing beside the image, in the folder the system empties at logout.
  EXPECT_FALSE(Exists("outbox"));
  EXPECT_FALSE(Exists("inbox"));
  EXPECT_NE(BoardLog().find("kept the incoming call in " + kept + "/inbox/call-0001"),
            std::string::npos)
      << BoardLog();
}

TEST_F(ListingTest, TheListingShowsEachFaxOnALineAndAsJson) {
  ASSERT_NO_FATAL_FAILURE(SendAndReceive());
  Listed table = List({});
  ASSERT_EQ(table.status, 0) << table.out << Slurp(dir_ + "/list.err");
  auto lines = Lines(table.out);
  ASSERT_EQ(lines.size(), 3u) << table.out;
  EXPECT_EQ(lines[0].rfind("WHEN (UTC)", 0), 0u) << lines[0];
  // The call that came with the board began first.
  const std::string received = lines[1], sent = lines[2];
  EXPECT_NE(received.find("  received  -  "), std::string::npos) << received;
  EXPECT_NE(received.find("\"QX LIST CALLER"), std::string::npos) << received;
  EXPECT_NE(received.find(emulator::ResultText(board::RESULT_RECEIVE_OK)), std::string::npos)
      << received;
  EXPECT_NE(sent.find("  sent      5552  "), std::string::npos) << sent;
  EXPECT_NE(sent.find(emulator::ResultText(board::RESULT_TRANSMIT_OK)), std::string::npos)
      << sent;

  Listed as_json = List({"--json"});
  ASSERT_EQ(as_json.status, 0);
  json records = json::parse(as_json.out);
  ASSERT_EQ(records.size(), 2u) << as_json.out;
  EXPECT_EQ(records[0]["direction"], "received");
  EXPECT_EQ(records[0]["pages"], 1);
  EXPECT_EQ(records[0]["file"], State() + "/qxfax/inbox/call-0001.json");
  EXPECT_EQ(records[1]["direction"], "sent");
  EXPECT_EQ(records[1]["number"], "5552");
  EXPECT_EQ(records[1]["result_code"], board::RESULT_TRANSMIT_OK);
  EXPECT_EQ(records[1]["pages"], 1) << "the board set the letter's page before it stopped";

  for (const auto& [option, way] : {std::pair{"--sent", "sent"}, {"--received", "received"}}) {
    Listed only = List({option, "--json"});
    ASSERT_EQ(only.status, 0);
    json one = json::parse(only.out);
    ASSERT_EQ(one.size(), 1u) << option;
    EXPECT_EQ(one[0]["direction"], way) << option;
  }
}

TEST_F(ListingTest, ARecordThatIsNoneOfOursIsNamedAndTheRestListed) {
  std::string outbox = dir_ + "/out", inbox = dir_ + "/in";
  std::filesystem::create_directories(outbox);
  std::ofstream(outbox + "/fax-0001.json") << "{\"direction\": \"sent\", \"number\": \"1\\u001b[2J\"}";
  std::ofstream(outbox + "/fax-0002.json") << "not json";
  std::ofstream(outbox + "/font-0001.json") << "{\"kind\": \"font\"}";
  std::ofstream(outbox + "/fax-0003.json.new") << "{\"direction\": \"sent\"}";
  Listed listed = List({"--outbox", outbox, "--inbox", inbox});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(Slurp(dir_ + "/list.err").find(outbox + "/fax-0002.json is no record"),
            std::string::npos)
      << Slurp(dir_ + "/list.err");
  auto lines = Lines(listed.out);
  ASSERT_EQ(lines.size(), 2u) << listed.out;
  // An escape from outside reaches the terminal as text, not as a command.
  EXPECT_NE(lines[1].find("1\\x1b[2J"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace qxfax::test
