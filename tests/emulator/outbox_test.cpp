// The outbox's numbers and records: a number stays taken while any file of
// it remains, and a record that cannot be written is told, not left lying.
#include "emulator/outbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/results.h"

namespace qxfax::test {
namespace {

using namespace emulator;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Returns the name of the file open as fd.
std::string NameOf(int fd) {
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename();
}

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-outbox-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Out(const std::string& name) const { return dir_ + "/outbox/" + name; }
  bool Said(const std::string& text) const {
    for (const auto& line : report_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  Report Reporter() {
    return [this](const std::string& line) { report_.push_back(line); };
  }

  std::string dir_;
  std::vector<std::string> report_;
};

TEST_F(OutboxTest, ANumberStaysTakenWhileAnyFileOfItRemains) {
  struct Case {
    StoredKind kind;
    std::vector<const char*> left;  // what is in the outbox before the call
    const char* takes;
  };
  const Case kCases[] = {
      {StoredKind::FAX, {}, "fax-0001"},
      // The bytes and the record were removed, the pages kept.
      {StoredKind::FAX, {"fax-0001-1.png", "fax-0001-2.png"}, "fax-0002"},
      {StoredKind::FAX, {"fax-0001.tif"}, "fax-0002"},
      // A temporary page file of a board that died.
      {StoredKind::FAX, {".fax-0001.tif.abcdef.part"}, "fax-0002"},
      {StoredKind::FAX, {"fax-0001.txt", "fax-0002-7.png"}, "fax-0003"},
      {StoredKind::FONT, {"font-0001.txt"}, "font-0002"},
      {StoredKind::FAX, {"fax-0001 (copy)"}, "fax-0002"},
      // Another kind's files, and a number of more digits, take nothing of it.
      {StoredKind::FONT, {"fax-0001.bin"}, "font-0001"},
      {StoredKind::FAX, {"fax-10000.bin"}, "fax-0001"},
      {StoredKind::FAX, {"fax-00012.bin", "fax-0002.bin"}, "fax-0001"},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove_all(dir_ + "/outbox");
    std::string error;
    auto outbox = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox) << error;
    for (const char* name : c.left) std::ofstream(Out(name)) << "left";
    auto entry = outbox->Open(c.kind, CallInfo{"5553", "", ""}, MakeStationId("FAR"), nullptr);
    ASSERT_TRUE(entry) << c.takes;
    EXPECT_TRUE(std::filesystem::exists(Out(std::string(c.takes) + ".bin"))) << c.takes;
    for (const char* name : c.left) EXPECT_EQ(ReadText(Out(name)), "left") << name;
  }
}

// Each kind writes its own words into its record and says its kind to the
// hook: a font's record has no number or header, and a font is loaded, not
// sent, so its settings are LOAD_FONT's.
TEST_F(OutboxTest, EachKindIsNamedAndRecordedAsItselfAndSaidToTheHook) {
  struct Case {
    StoredKind kind;
    const char* stem;
    const char* record_begins;
    const char* settings;
  };
  const Case kCases[] = {
      {StoredKind::FAX, "fax-0001", "kind: fax\ndata: fax-0001.bin\nnumber: \"5553\"\n",
       "settings at XMIT_INIT: X\n"},
      {StoredKind::FONT, "font-0001", "kind: font\ndata: font-0001.bin\nsettings at INIT: I\n",
       "settings at LOAD_FONT: X\n"},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove_all(dir_ + "/outbox");
    std::string error;
    auto outbox = Outbox::Prepare(dir_ + "/outbox", error);
    ASSERT_TRUE(outbox) << error;
    std::vector<StoredDocument> stored;
    outbox->SetOnStored([&](const StoredDocument& document) { stored.push_back(document); });
    auto entry = outbox->Open(c.kind, CallInfo{"5553", "I", "X"}, MakeStationId("FAR"), nullptr);
    ASSERT_TRUE(entry) << c.stem;
    ASSERT_TRUE(entry->Block(Bytes("some bytes")));
    ASSERT_TRUE(entry->Finish());
    std::string record = ReadText(Out(std::string(c.stem) + ".txt"));
    EXPECT_TRUE(record.starts_with(c.record_begins)) << record;
    EXPECT_NE(record.find(c.settings), std::string::npos) << record;
    ASSERT_EQ(stored.size(), 1u) << c.stem;
    EXPECT_EQ(stored[0].kind, c.kind) << c.stem;
    EXPECT_EQ(stored[0].stem, Out(c.stem));
  }
}

// The disk fills after the call began: the record's first copy is made,
// its last cannot be.
TEST_F(OutboxTest, ARecordThatCannotBeWrittenIsAReportLineAndLeavesNoCopy) {
  struct Case {
    const char* name;
    bool (*fails)(int fd);  // which writes find the disk full
    bool reported;
    const char* record_says;
  };
  const Case kCases[] = {
      // No new copy fits, but the record's own blocks take the new text.
      {"new copies", [](int fd) { return NameOf(fd).ends_with(".new"); }, false,
       "result: 0x86 Phase D error (cut)"},
      {"everything", [](int) { return true; }, true, "result: in progress"},
  };
  for (const auto& c : kCases) {
    std::filesystem::remove_all(dir_ + "/outbox");
    report_.clear();
    bool full = false;
    std::string error;
    auto outbox = Outbox::Prepare(
        dir_ + "/outbox", error, [&](int fd, const void* data, std::size_t length) -> ssize_t {
          if (full && c.fails(fd)) {
            errno = ENOSPC;
            return -1;
          }
          return ::write(fd, data, length);
        });
    ASSERT_TRUE(outbox) << error;
    auto entry = outbox->Open(StoredKind::FAX, CallInfo{"5553", "", ""}, MakeStationId("FAR"),
                              Reporter());
    ASSERT_TRUE(entry);
    ASSERT_TRUE(entry->Block(Bytes("some bytes")));
    full = true;
    entry->Abandon(board::RESULT_PHASE_D, "cut");
    entry.reset();
    EXPECT_NE(ReadText(Out("fax-0001.txt")).find(c.record_says), std::string::npos)
        << c.name << ":\n" << ReadText(Out("fax-0001.txt"));
    EXPECT_FALSE(std::filesystem::exists(Out("fax-0001.txt.new"))) << c.name;
    EXPECT_EQ(Said("cannot write the record fax-0001.txt: No space left on device"), c.reported)
        << c.name;
  }
}

}  // namespace
}  // namespace qxfax::test
