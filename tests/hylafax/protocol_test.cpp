// The commands' table, the lines sent, the passive reply, the job states
// and the received queue's listing, on what HylaFAX 6.0.7 sent.
#include <gtest/gtest.h>

#include <string>

#include "hylafax/commands.h"
#include "hylafax/job.h"
#include "hylafax/received_queue.h"

namespace qxfax::hylafax {
namespace {

TEST(Commands, EveryCommandHasItsOwnRow) {
  // RowOf must lead back from each row's command to the same word, so a command listed twice under
  // different words fails here.
  for (const CommandRow& row : COMMANDS) {
    EXPECT_EQ(RowOf(row.command).word, row.word);
    EXPECT_TRUE(Succeeded(row.command, row.ok[0])) << row.word;
  }
  EXPECT_TRUE(Succeeded(Command::USER, 331));
  EXPECT_FALSE(Succeeded(Command::JPARM, 500));
  EXPECT_FALSE(Succeeded(Command::STOT, 150)) << "150 only starts a transfer";
}

TEST(Commands, AnArgumentCannotEndItsCommand) {
  struct Case {
    Command command;
    std::string argument;
    const char* line;  // nullptr: refused
  };
  // A CR, LF, DEL or NUL refuses the whole line, since a line ending would let the rest of the
  // argument go out as a second command. The last string is given its length, 9, because the plain
  // constructor would stop at the NUL after "recvq/a". With an empty argument no space follows the
  // word.
  const Case cases[] = {
      {Command::USER, "qxfax", "USER qxfax\r\n"},
      {Command::JNEW, "", "JNEW\r\n"},
      {Command::JPARM, "TSI \"5551234\"", "JPARM TSI \"5551234\"\r\n"},
      {Command::USER, "qxfax\r\nJKILL 1", nullptr},
      {Command::PASS, "secret\nQUIT", nullptr},
      {Command::JPARM, "TSI \x7f", nullptr},
      {Command::RETR, std::string("recvq/a\0b", 9), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::string error;
    std::optional<std::string> line = CommandLine(c.command, c.argument, error);
    if (c.line) {
      ASSERT_TRUE(line) << error;
      EXPECT_EQ(*line, c.line);
    } else {
      EXPECT_FALSE(line);
      EXPECT_FALSE(error.empty());
    }
  }
  std::string error;
  EXPECT_EQ(Quoted("5551234", error), "\"5551234\"");
  // A quote would close the quoted string early and a final backslash could swallow the closing
  // quote; both are refused, not escaped.
  EXPECT_FALSE(Quoted("55\" MODEM x", error));
  EXPECT_FALSE(Quoted("a\\", error));
}

TEST(Commands, PassiveReplies) {
  struct Case {
    const char* text;
    const char* address;  // nullptr: refused
    uint16_t port;
  };
  // Six numbers must stand in parentheses: four for the address, then the port's high and low
  // bytes, so 226,233 is 226 * 256 + 233 = 58089. Five or seven numbers, one above 255, a negative
  // one and port 0 are refused.
  const Case cases[] = {
      {"Entering passive mode (127,0,0,1,226,233)", "127.0.0.1", 226 * 256 + 233},
      {"Entering Passive Mode (10,0,0,7,0,21).", "10.0.0.7", 21},
      {"Entering passive mode (127,0,0,1,226)", nullptr, 0},
      {"Entering passive mode (127,0,0,1,226,233,1)", nullptr, 0},
      {"Entering passive mode (127,0,0,256,1,1)", nullptr, 0},
      {"Entering passive mode (127,0,0,1,0,0)", nullptr, 0},
      {"Entering passive mode (127,0,0,-1,1,1)", nullptr, 0},
      {"Entering passive mode 127,0,0,1,1,1", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    std::optional<DataPort> port = ParsePassive(c.text, error);
    if (c.address) {
      ASSERT_TRUE(port) << error;
      EXPECT_EQ(port->address, c.address);
      EXPECT_EQ(port->port, c.port);
    } else {
      EXPECT_FALSE(port);
    }
  }
}

TEST(Job, StateWordsAndNumbers) {
  EXPECT_EQ(StateOfWord("SUSPENDED"), JobState::SUBMITTED);
  EXPECT_EQ(StateOfWord("ACTIVE"), JobState::RUNNING);
  EXPECT_EQ(StateOfWord("SLEEPING"), JobState::RUNNING);
  EXPECT_EQ(StateOfWord("DONE"), JobState::DONE);
  EXPECT_EQ(StateOfWord("FAILED"), JobState::FAILED);
  // RUNNING is our own name for the state, not a word the mapping knows.
  EXPECT_FALSE(StateOfWord("RUNNING"));
  EXPECT_FALSE(StateOfWord(""));

  for (const char* good : {"2000", "+49 (30) 123-45", "9,5551234", "*31#2000"}) {
    EXPECT_TRUE(ValidNumber(good)) << good;
  }
  // The plus and the dash are both accepted in the numbers above, so "+-" fails for having no
  // digit.
  for (const char* bad : {"", "+-", "2000\" MODEM any", "2000;", "2000\r\n", "ATDT2000"}) {
    EXPECT_FALSE(ValidNumber(bad)) << bad;
  }
}

TEST(ReceivedQueue, Listings) {
  std::string error;
  // As hfaxd lists recvq with RECEIVED_FORMAT: a fax done, one coming in,
  // a sender whose TSI holds the separator and trailing spaces.
  std::optional<std::vector<ReceivedFax>> faxes = ParseReceivedListing(
      " |1|25Dec26|fax000000001.tif|1000\r\n"
      "*|   3|09:01|fax000000002.tif|\r\n"
      " |2|09:05|fax000000003.tif|A|B  \r\n",
      error);
  ASSERT_TRUE(faxes) << error;
  ASSERT_EQ(faxes->size(), 3u);
  // A row splits at its first four separators into flag, pages, time, name and sender, so a
  // further one stays in the sender: the third row's "A|B  " comes out as "A|B", without its
  // trailing spaces.
  EXPECT_EQ((*faxes)[0].name, "fax000000001.tif");
  EXPECT_EQ((*faxes)[0].sender, "1000");
  EXPECT_EQ((*faxes)[0].pages, 1u);
  EXPECT_EQ((*faxes)[0].time, "25Dec26");
  EXPECT_FALSE((*faxes)[0].receiving);
  EXPECT_TRUE((*faxes)[1].receiving);
  EXPECT_EQ((*faxes)[1].pages, 3u);
  EXPECT_EQ((*faxes)[1].sender, "");
  EXPECT_EQ((*faxes)[2].sender, "A|B");

  ASSERT_TRUE(ParseReceivedListing("", error));
  EXPECT_TRUE(ParseReceivedListing("", error)->empty());

  // The third row lacks the separator before the sender and is refused, while the unfinished fax
  // above has that separator and so an empty sender.
  for (const char* bad : {" |x|t|fax1.tif|1000\n", " |1|t|../etc/passwd|1000\n",
                          " |1|t|fax1.tif\n", " |1|t|/etc/passwd|x\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseReceivedListing(bad, error));
  }
  EXPECT_TRUE(ValidReceivedName("fax000000001.tif"));
  EXPECT_FALSE(ValidReceivedName(".."));
  EXPECT_FALSE(ValidReceivedName("sub/fax1.tif"));
  EXPECT_FALSE(ValidReceivedName("-rf"));
}

}  // namespace
}  // namespace qxfax::hylafax
