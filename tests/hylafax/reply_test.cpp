// hfaxd's replies as they came off the wire from HylaFAX 6.0.7, and bytes
// that are not replies.
#include "hylafax/reply.h"

#include <gtest/gtest.h>

#include <string>

namespace qxfax::hylafax {
namespace {

struct ReplyCase {
  const char* name;
  std::string bytes;
  int code;          // 0: refused
  const char* text;  // the text, or a piece of the refusal
};

const ReplyCase kReplies[] = {
    {"greeting", "220 vm server (HylaFAX (tm) Version 6.0.7) ready.\r\n", 220,
     "vm server (HylaFAX (tm) Version 6.0.7) ready."},
    {"job created", "200 New job created: jobid: 2 groupid: 2.\r\n", 200,
     "New job created: jobid: 2 groupid: 2."},
    {"empty status", "213 \r\n", 213, ""},
    {"passive", "227 Entering passive mode (127,0,0,1,226,233)\r\n", 227,
     "Entering passive mode (127,0,0,1,226,233)"},
    {"bare LF", "230 User qxfax logged in.\n", 230, "User qxfax logged in."},
    {"status in lines",
     "211-vm HylaFAX server status:\r\n    HylaFAX (tm) Version 6.0.7\r\n"
     "    Connected to localhost (127.0.0.1)\r\n211 End of status\r\n",
     211,
     "vm HylaFAX server status:\n    HylaFAX (tm) Version 6.0.7\n"
     "    Connected to localhost (127.0.0.1)\nEnd of status"},
    // A line inside a long reply that starts with another code, or repeats
    // the code with a dash, does not end it.
    {"inner codes", "214-help\r\n200 not the end\r\n214-still\r\n214 end\r\n", 214,
     "help\n200 not the end\nstill\nend"},
    {"refusal", "500 JPARM NOSUCH: Parameter not recognized.\r\n", 500,
     "JPARM NOSUCH: Parameter not recognized."},
    {"no separator", "220\r\n", 0, "not a reply line"},
    {"letters for a code", "2x0 ready\r\n", 0, "not a reply line"},
    {"code 600", "600 nonsense\r\n", 0, "not a reply line"},
    {"code 099", "099 nonsense\r\n", 0, "not a reply line"},
    {"other separator", "220:ready\r\n", 0, "not a reply line"},
    {"HTTP", "HTTP/1.1 400 Bad Request\r\n", 0, "not a reply line"},
    {"NUL", std::string("220 re\0ady\r\n", 12), 0, "NUL"},
    {"overlong line", "220 " + std::string(MAX_REPLY_LINE, 'x') + "\r\n", 0, "longer than"},
    {"unfinished", "220 ready", 0, "unfinished"},
    {"unfinished long reply", "211-status\r\n    more\r\n", 0, "unfinished"},
    {"two replies", "200 one\r\n200 two\r\n", 0, "after the reply"},
};

TEST(Reply, RecordedRepliesAndRefusals) {
  for (const ReplyCase& c : kReplies) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<Reply> reply = ParseReply(c.bytes, error);
    if (c.code == 0) {
      EXPECT_FALSE(reply);
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    } else {
      ASSERT_TRUE(reply) << error;
      EXPECT_EQ(reply->code, c.code);
      EXPECT_EQ(reply->text, c.text);
    }
  }
}

TEST(Reply, ALineOneByteUnderTheLimitIsTakenAndAtItRefused) {
  std::string error;
  // The limit counts the bytes before the LF, CR included.
  std::string longest = "220 " + std::string(MAX_REPLY_LINE - 5, 'x') + "\r\n";
  EXPECT_TRUE(ParseReply(longest, error)) << error;
  std::string over = "220 " + std::string(MAX_REPLY_LINE - 4, 'x') + "\r\n";
  EXPECT_FALSE(ParseReply(over, error));
}

TEST(Reply, AFloodOfContinuationLinesIsRefused) {
  std::string bytes = "211-start\r\n";
  for (size_t i = 0; i < MAX_REPLY_LINES; ++i) bytes += "    line\r\n";
  bytes += "211 end\r\n";
  std::string error;
  EXPECT_FALSE(ParseReply(bytes, error));
  EXPECT_NE(error.find("lines"), std::string::npos) << error;
}

// The socket hands bytes over in any pieces; one byte at a time is the
// hardest, and the next reply's first bytes may come with the last.
TEST(Reply, BytesInPiecesAndTwoRepliesBackToBack) {
  std::string bytes = "150 FILE: /tmp/doc1.ps (Opening new data connection).\r\n"
                      "226 Transfer complete (FILE: /tmp/doc1.ps).\r\n";
  ReplyParser parser;
  std::optional<Reply> first;
  size_t at = 0;
  for (; at < bytes.size() && !first; ++at) {
    ReplyParser::Status status = parser.Feed(bytes.substr(at, 1));
    ASSERT_NE(status, ReplyParser::Status::REFUSED) << parser.Error();
    if (status == ReplyParser::Status::DONE) first = parser.Take();
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(first->code, 150);
  EXPECT_TRUE(first->Preliminary());
  EXPECT_FALSE(parser.Take()) << "the second reply has not come yet";
  EXPECT_EQ(parser.Feed(bytes.substr(at)), ReplyParser::Status::DONE);
  std::optional<Reply> second = parser.Take();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 226);
  EXPECT_EQ(second->text, "Transfer complete (FILE: /tmp/doc1.ps).");
}

TEST(Reply, ARefusedParserStaysRefused) {
  ReplyParser parser;
  EXPECT_EQ(parser.Feed("garbage\r\n"), ReplyParser::Status::REFUSED);
  EXPECT_EQ(parser.Feed("220 ready\r\n"), ReplyParser::Status::REFUSED);
  EXPECT_FALSE(parser.Take());
}

}  // namespace
}  // namespace qxfax::hylafax
