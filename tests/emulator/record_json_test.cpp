// The records' JSON twins: the facts of each kind of record as fields, the
// last "pages:" line holding, the far end's bytes back from their quoting;
// and the twin follows its record through the outbox and every line added.
#include "emulator/record_json.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "board/results.h"
#include "emulator/outbox.h"
#include "emulator/record_file.h"

namespace qxfax::test {
namespace {

using namespace emulator;
using nlohmann::json;

// A file that cannot be opened gives an empty string and no error of its own, so a missing twin
// shows up later, when json::parse throws on the empty text.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What faxboard writes for a fax a program sent to a number with no peer,
// once its pages are set.
constexpr const char* SENT_RECORD =
    "kind: fax\n"
    "data: fax-0001.bin\n"
    "number: \"5551234\"\n"
    "header: \"MY HEADER\"\n"
    "remote id: \"QX\\x1b[2JFAR\"\n"
    "bytes: 2500\n"
    "result: 0x00 Transmit Ok\n"
    "started: 2024-05-01 12:00:00.250 UTC\n"
    "ended: 2024-05-01 12:00:03.000 UTC\n"
    "pages: being set\n"
    "pages: 3 pages (A4, fine, the built-in font)\n"
    "page files: fax-0001.tif fax-0001-1.png fax-0001-2.png fax-0001-3.png\n";

// What a fax call's answering end writes in the inbox.
constexpr const char* RECEIVED_RECORD =
    "kind: received fax\n"
    "from: peer \"FAR END 7\"\n"
    "far id: \"FAR END 7\"\n"
    "modem: V.17 14400 bit/s\n"
    "page 1: 2287 rows, 30000 bytes, 3.1 s into the call, 0 bad rows\n"
    "call: OK (the call ended well) after 2 pages, 9.0 s of line\n"
    "pages: 2\n"
    "page files: call-0003/page-001.tif call-0003/page-002.tif\n"
    "previews: call-0003/page-001.png call-0003/page-002.png\n"
    "result: 0x8A Recieve Ok\n"
    "started: 2024-05-01 12:00:00.000 UTC\n"
    "ended: 2024-05-01 12:00:09.500 UTC\n";

// RecordJson works on text alone, so these cases need no outbox and no files. Each record goes in
// as a string, and the twin is parsed back before its fields are compared, which also proves that
// the output is well-formed JSON.
TEST(RecordJson, EachKindOfRecordGivesItsFacts) {
  struct Case {
    const char* name;
    const char* text;
    json expected;  // the fields checked; "fields" is checked below
  };
  // The cases pin down how "pages" is chosen: null when the record has no such line, 0 when the
  // last one begins with "none", otherwise its leading number, so "3 pages (A4, ...)" gives 3.
  // They also fix the order for "far_id": a quoted "far id" line wins, and where that line is
  // missing or only says "(none: ...)" the "remote id" is used, as with PEER.
  const Case kCases[] = {
      {"sent, pages set",
       SENT_RECORD,
       {{"record", RECORD_JSON_VERSION},
        {"kind", "fax"},
        {"direction", "sent"},
        {"number", "5551234"},
        {"from", nullptr},
        // No call: the far end is what the line called itself, its escape
        // the byte it was.
        {"far_id", "QX\x1b[2JFAR"},
        {"pages", 3},
        {"result_code", board::RESULT_TRANSMIT_OK},
        {"result", "0x00 Transmit Ok"},
        {"started", "2024-05-01T12:00:00.250Z"},
        {"ended", "2024-05-01T12:00:03.000Z"},
        {"data", "fax-0001.bin"},
        {"page_files", {"fax-0001.tif", "fax-0001-1.png", "fax-0001-2.png", "fax-0001-3.png"}},
        {"previews", json::array()}}},
      {"received on a fax call",
       RECEIVED_RECORD,
       {{"kind", "received fax"},
        {"direction", "received"},
        {"number", nullptr},
        {"from", "peer \"FAR END 7\""},
        {"far_id", "FAR END 7"},
        {"pages", 2},
        {"result_code", board::RESULT_RECEIVE_OK},
        {"page_files", {"call-0003/page-001.tif", "call-0003/page-002.tif"}},
        {"previews", {"call-0003/page-001.png", "call-0003/page-002.png"}}}},
      {"still in progress",
       "kind: fax\nnumber: \"5552\"\nheader: (none yet)\nremote id: \"PEER\"\n"
       "result: in progress\nstarted: 2024-05-01 12:00:00.000 UTC\nended: -\n",
       {{"pages", nullptr},
        {"result_code", nullptr},
        {"result", "in progress"},
        {"ended", nullptr},
        {"page_files", json::array()}}},
      {"pages given up, a call that never trained",
       "kind: fax\nfar id: (none: the far end never trained)\nremote id: \"PEER\"\n"
       "pages: being set\npages: none (given up at a stop)\n"
       "result: 0x86 Phase D error (the line was cut)\n",
       {{"far_id", "PEER"},
        {"pages", 0},
        {"result_code", board::RESULT_PHASE_D},
        {"result", "0x86 Phase D error (the line was cut)"}}},
      {"a board that died setting pages",
       "kind: fax\npages: being set\npages: none (faxboard stopped while they were set)\n",
       {{"pages", 0}}},
      {"odd lines are no facts",
       "kind: font\nno colon here\n: no key\nstarted: yesterday\nresult: 0xZZ nothing\n",
       {{"direction", "sent"}, {"started", nullptr}, {"result_code", nullptr}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json twin = json::parse(RecordJson(c.text));
    // Only the fields a case names are compared. Indexing a non-const json object adds a null for
    // a key it lacks, so an expected nullptr is met by a null field and by an absent one alike.
    for (const auto& [field, value] : c.expected.items()) {
      EXPECT_EQ(twin[field], value) << field;
    }
  }
}

TEST(RecordJson, EveryLineIsAFieldAndTheLastPagesLineHolds) {
  json twin = json::parse(RecordJson(SENT_RECORD));
  EXPECT_EQ(twin["fields"]["pages"], "3 pages (A4, fine, the built-in font)");
  EXPECT_EQ(twin["fields"]["header"], "\"MY HEADER\"");
  EXPECT_EQ(twin["fields"]["bytes"], "2500");
  // SENT_RECORD has twelve lines, but its two "pages:" lines share one key, which leaves eleven
  // fields.
  EXPECT_EQ(twin["fields"].size(), 11u);
}

TEST(RecordJson, BytesThatAreNoUtf8StillMakeJson) {
  // The doubled backslashes put the escapes into the record as plain characters, the way a record
  // quotes odd bytes. Unquoting turns them into the bytes FF and FE, which can never occur in
  // UTF-8, and json::parse rejects a string holding them raw. Each one therefore has to come out
  // as U+FFFD, the bytes EF BF BD, while the OK after them is kept.
  std::string twin = RecordJson("kind: fax\nremote id: \"\\xff\\xfeOK\"\n");
  json parsed = json::parse(twin);
  EXPECT_EQ(parsed["far_id"], "\xEF\xBF\xBD\xEF\xBF\xBDOK");
}

// Gives each test a new directory of its own, so numbering starts at fax-0001 and no twin of
// another test can be read by mistake.
class RecordTwinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to be a writable array, since mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/qxfax-twin-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Reads the disk anew at each call. A json value taken earlier does not follow the file, so a
  // test must call this again after the record changes.
  json Twin(const std::string& name) { return json::parse(ReadText(dir_ + "/" + name)); }

  std::string dir_;
};

TEST_F(RecordTwinTest, TheOutboxWritesTheTwinAtEachChangeOfItsRecord) {
  std::string error;
  auto outbox = Outbox::Prepare(dir_ + "/outbox", error);
  ASSERT_TRUE(outbox) << error;
  CallInfo info;
  info.number = "5552";
  auto fax = outbox->Open(StoredKind::FAX, info, MakeStationId("FAR"), {});
  ASSERT_NE(fax, nullptr);
  // The twin must exist as soon as Open returns, before any byte of the fax has come.
  json twin = Twin("outbox/fax-0001.json");
  EXPECT_EQ(twin["result"], "in progress");
  EXPECT_EQ(twin["number"], "5552");
  EXPECT_EQ(twin["ended"], nullptr);

  const uint8_t block[] = {'h', 'i'};
  ASSERT_TRUE(fax->Block(block));
  ASSERT_TRUE(fax->Finish());
  twin = Twin("outbox/fax-0001.json");
  EXPECT_EQ(twin["result_code"], board::RESULT_TRANSMIT_OK);
  EXPECT_NE(twin["ended"], nullptr);
  EXPECT_EQ(twin["fields"]["bytes"], "2");
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/outbox/fax-0001.json").c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. What remains must be read and write for the
  // owner alone, because the twin repeats the number and ids of the record.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/outbox/fax-0001.json.new"));
}

TEST_F(RecordTwinTest, LinesAddedToARecordReachItsTwin) {
  std::string record = dir_ + "/fax-0001.txt";
  std::string error;
  ASSERT_TRUE(ReplaceRecord(record, "kind: fax\npages: being set\n", {}, error)) << error;
  int fd = open(record.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // AppendToRecord is given a descriptor and no path, yet the twin beside the record has to
  // change. The added line comes after "pages: being set" and so overrides it, giving 4.
  ASSERT_TRUE(AppendToRecord(fd, "pages: 4 pages (A4)\n", {}, error)) << error;
  close(fd);
  EXPECT_EQ(Twin("fax-0001.json")["pages"], 4);
}

TEST_F(RecordTwinTest, ARecordRenamedAwayGetsNoTwinUnderItsOldName) {
  std::string record = dir_ + "/fax-0001.txt";
  std::string error;
  ASSERT_TRUE(ReplaceRecord(record, "kind: fax\n", {}, error)) << error;
  int fd = open(record.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Replaced whole since it was opened: the open file is no longer the record.
  ASSERT_TRUE(ReplaceRecord(record, "kind: fax\npages: 1 page\n", {}, error)) << error;
  // The descriptor still refers to the first file, whose text has no pages line, while the path
  // now names the second. Writing a twin from the descriptor would put old facts beside the new
  // record, so the call must return false.
  EXPECT_FALSE(WriteRecordJsonOf(fd, {}, error));
  close(fd);
}

}  // namespace
}  // namespace qxfax::test
