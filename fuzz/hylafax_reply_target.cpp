// hfaxd's replies as the HylaFAX client reads them off its socket: any
// bytes, cut in two at the place the first byte gives (the rest is the
// bytes), each piece fed and every finished reply taken, as the client
// does; and the same bytes one at a time.
// Assumes nothing of the bytes. Never: a crash, a reply with a code outside
// 100-599 or more lines or bytes than a reply may have, a parser that
// takes a reply again once it has refused, a different reading for bytes
// that come in other pieces (a whole feed may refuse replies that run
// ahead, and then holds to the replies before), or ParseReply taking bytes
// that are not exactly one reply.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "hylafax/reply.h"

using namespace qxfax::hylafax;

namespace {

struct Reading {
  std::vector<Reply> replies;
  bool refused = false;
  bool idle = false;
};

// Feeds each piece and takes every reply that is finished after it.
Reading Read(const std::vector<std::string_view>& pieces) {
  ReplyParser parser;
  Reading reading;
  for (std::string_view piece : pieces) {
    ReplyParser::Status status = parser.Feed(piece);
    if (reading.refused) FUZZ_CHECK(status == ReplyParser::Status::REFUSED);
    while (auto reply = parser.Take()) {
      FUZZ_CHECK(!reading.refused);
      FUZZ_CHECK(reply->code >= 100 && reply->code <= 599);
      std::size_t lines = 1;
      for (char c : reply->text) lines += c == '\n';
      FUZZ_CHECK(lines <= MAX_REPLY_LINES);
      FUZZ_CHECK(reply->text.size() <= MAX_REPLY_LINES * MAX_REPLY_LINE);
      reading.replies.push_back(std::move(*reply));
    }
    if (!parser.Error().empty()) reading.refused = true;
  }
  if (reading.refused) FUZZ_CHECK(!parser.Take());
  reading.idle = parser.Idle();
  return reading;
}

bool Same(const Reply& a, const Reply& b) { return a.code == b.code && a.text == b.text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t cut = data[0] % (bytes.size() + 1);

  Reading two = Read({bytes.substr(0, cut), bytes.substr(cut)});
  std::vector<std::string_view> singles;
  for (std::size_t i = 0; i < bytes.size(); ++i) singles.push_back(bytes.substr(i, 1));
  Reading one_by_one = Read(singles);

  FUZZ_CHECK(one_by_one.replies.size() >= two.replies.size());
  for (std::size_t i = 0; i < two.replies.size(); ++i) {
    FUZZ_CHECK(Same(two.replies[i], one_by_one.replies[i]));
  }
  if (!two.refused) {
    FUZZ_CHECK(!one_by_one.refused);
    FUZZ_CHECK(one_by_one.replies.size() == two.replies.size());
    FUZZ_CHECK(one_by_one.idle == two.idle);
  }

  std::string error;
  auto reply = ParseReply(bytes, error);
  Reading whole = Read({bytes});
  bool exactly_one = !whole.refused && whole.replies.size() == 1 && whole.idle;
  FUZZ_CHECK(reply.has_value() == exactly_one);
  if (reply) FUZZ_CHECK(Same(*reply, whole.replies[0]));
  else FUZZ_CHECK(!error.empty());
  return 0;
}
