// The inbox keeps what a board receives as the outbox keeps what it sends:
// a call that came with the board is kept as one from a line, each page
// gets a preview of its very dots, and each record its JSON twin.
#include "emulator/inbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "board/results.h"
#include "emulator/state_folder.h"
#include "pages/mh_coder.h"
#include "pages/page_image.h"
#include "pages/tiff_pages.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

using namespace emulator;
using nlohmann::json;

// Opened in binary so that the CR LF and the 0x1A a kept part may hold come back as they lie on
// disk. A file that can't be opened reads as an empty string, so a missing one shows as a failed
// comparison, or as a parse error where the text goes on to json::parse.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Iterators don't convert to a byte, so the braces pick the vector's range constructor, one
// element for each char.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each test gets a temporary directory and an empty inbox of its own, which is why the tests can
// name call-0001 outright.
class InboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-inbox-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array, and
    // dir_ is taken from it only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    inbox_ = Inbox::Prepare(dir_ + "/inbox", error);
    ASSERT_TRUE(inbox_) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes a TIFF Class F of one page, rows long at resolution, with a
  // diagonal stroke and a block, so that a dot out of place shows.
  std::string MakeTiff(const std::string& name, unsigned rows, pages::Resolution resolution) {
    pages::PageImage page(rows);
    // The stroke moves seven bytes to the right every eight rows: rows 0 and 1 mark byte 0, rows 8
    // and 9 mark byte 7. The remainder brings it back to the left edge when it runs past the row's
    // last byte.
    for (unsigned r = 0; r < rows; ++r) page.Row(r)[(r * 7 / 8) % pages::PAGE_BYTES] |= 0x80;
    // The block is eight dots wide and thirty rows high, so a page needs at least 40 rows. In
    // those rows the stroke lies in bytes 8 to 34, so setting byte 100 outright wipes none of it.
    for (unsigned r = 10; r < 40; ++r) page.Row(r)[100] = 0xFF;
    std::string path = dir_ + "/" + name;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    std::string error;
    auto writer = pages::TiffWriter::Open(fd, path, error);
    EXPECT_TRUE(writer) << error;
    pages::PageTags tags;
    tags.resolution = resolution;
    EXPECT_TRUE(writer->Append(pages::EncodePage(page), rows, tags, error)) << error;
    EXPECT_TRUE(writer->Close(error)) << error;
    // The descriptor is opened and closed here; the writer has its own Close, which has to come
    // first, while the descriptor is still open.
    close(fd);
    return path;
  }
  static std::vector<uint8_t> FileBytes(const std::string& path) { return Bytes(ReadText(path)); }
  // Gives the permission bits alone, without the file type. The zeroed struct makes a failed stat
  // read as mode 0, which matches no expected mode. EXPECT is used because ASSERT can't stand in a
  // function that returns a value.
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }

  std::string dir_;
  std::optional<Inbox> inbox_;
};

TEST_F(InboxTest, ACallThatCameWithTheBoardIsKeptAsOneFromALine) {
  std::vector<uint8_t> tiff = FileBytes(MakeTiff("page.tif", 300, pages::Resolution::NORMAL));
  IncomingCall call;
  call.caller = MakeStationId("QX CALLER 42");
  call.from = "the line (2 stretches)";
  // The first stretch has a line end and a closing 0x1A, bytes that a text-mode copy could change.
  // The second is a whole TIFF. Each kind is numbered by itself, so the second stretch still
  // becomes page-001 beside part-001.
  call.stretches = {Bytes("not a page, kept as it came\r\n\x1a"), tiff};
  std::string error;
  auto folder = inbox_->KeepIncoming(call, error);
  ASSERT_TRUE(folder) << error;
  EXPECT_EQ(*folder, dir_ + "/inbox/call-0001");

  EXPECT_EQ(FileBytes(*folder + "/part-001.bin"), call.stretches[0]);
  EXPECT_EQ(FileBytes(*folder + "/page-001.tif"), tiff);
  auto pages = ReadTiffPages(*folder + "/page-001.tif");
  ASSERT_EQ(pages.size(), 1u);
  FaxPage preview = ReadPngPage(*folder + "/page-001.png");
  EXPECT_EQ(preview.width, pages[0].width);
  // A normal-resolution page's preview shows each of its rows twice.
  EXPECT_EQ(preview.rows, 2 * pages[0].rows);
  // The doubled rows are folded back, 600 to 300 here, so that the preview can be held against the
  // page dot for dot. An empty result ends the test before it is dereferenced.
  auto undoubled = UndoubleRows(preview);
  ASSERT_TRUE(undoubled);
  preview = *undoubled;
  EXPECT_EQ(preview.rows, pages[0].rows);
  EXPECT_TRUE(preview.bits == pages[0].bits) << "the preview's dots are the page's";
  for (const char* name : {"/part-001.bin", "/page-001.tif", "/page-001.png"}) {
    EXPECT_EQ(Mode(*folder + name), 0600u) << name;
  }

  // The record and its twin lie beside the call's folder, not in it: call-0001.json next to
  // call-0001/. The file names inside are therefore relative to the inbox.
  json twin = json::parse(ReadText(*folder + ".json"));
  EXPECT_EQ(twin["direction"], "received");
  // rfind from position 0 is a test of the beginning only, so whatever follows the name, such as
  // padding, doesn't matter.
  EXPECT_EQ(twin["far_id"].get<std::string>().rfind("QX CALLER 42", 0), 0u);
  EXPECT_EQ(twin["pages"], 1);
  EXPECT_EQ(twin["result_code"], board::RESULT_RECEIVE_OK);
  EXPECT_EQ(twin["page_files"], json({"call-0001/page-001.tif"}));
  EXPECT_EQ(twin["previews"], json({"call-0001/page-001.png"}));
  EXPECT_EQ(twin["fields"]["other files"], "call-0001/part-001.bin");
  // The newlines on both sides tie the match to a whole line; without them "stretches: 20" would
  // pass too.
  EXPECT_NE(ReadText(*folder + ".txt").find("\nstretches: 2\n"), std::string::npos);
  EXPECT_EQ(Mode(*folder + ".json"), 0600u);
}

// A call that brought no stretch at all still gets its folder and record, and the failure's code
// stands as the result in place of the good one.
TEST_F(InboxTest, AFailedCallKeepsItsResult) {
  IncomingCall call;
  call.from = "the line (0 stretches)";
  call.failure = board::RESULT_PHASE_B;
  std::string error;
  auto folder = inbox_->KeepIncoming(call, error);
  ASSERT_TRUE(folder) << error;
  json twin = json::parse(ReadText(*folder + ".json"));
  EXPECT_EQ(twin["result_code"], board::RESULT_PHASE_B);
  EXPECT_EQ(twin["pages"], 0);
  // A key that isn't there would read as null, which is not equal to an empty array, so the list
  // must be present even with nothing in it.
  EXPECT_EQ(twin["previews"], json::array());
}

// Here the test plays the part of a line: it asks for a folder, puts the page files in, and hands
// over the record's text. WriteRecord makes the previews and adds their line.
TEST_F(InboxTest, ARecordNamesThePreviewsItsPagesGotAfterItsPageFiles) {
  std::string error;
  auto folder = inbox_->NewCall(error);
  ASSERT_TRUE(folder) << error;
  // A rename works only within one file system; both paths lie under dir_, so it moves the page
  // without a copy.
  std::filesystem::rename(MakeTiff("fine.tif", 2287, pages::Resolution::FINE),
                          *folder + "/page-001.tif");
  // What a far end sent that is no TIFF: kept, and given no preview.
  std::ofstream(*folder + "/page-002.tif") << "garbage";
  std::string text = "kind: received fax\npages: 2\n"
                     "page files: call-0001/page-001.tif call-0001/page-002.tif\n"
                     "result: 0x8A Recieve Ok\n";
  ASSERT_TRUE(inbox_->WriteRecord(*folder, text, error)) << error;

  // The previews line goes in right after the page files and before the result, the other lines
  // keep their order, and only the page that got a preview is named.
  EXPECT_EQ(ReadText(*folder + ".txt"),
            "kind: received fax\npages: 2\n"
            "page files: call-0001/page-001.tif call-0001/page-002.tif\n"
            "previews: call-0001/page-001.png\n"
            "result: 0x8A Recieve Ok\n");
  EXPECT_FALSE(std::filesystem::exists(*folder + "/page-002.png"));
  auto pages = ReadTiffPages(*folder + "/page-001.tif");
  ASSERT_EQ(pages.size(), 1u);
  // A fine page's preview has each row once, so its bits are compared directly, with no
  // UndoubleRows as for a normal page.
  EXPECT_TRUE(ReadPngPage(*folder + "/page-001.png").bits == pages[0].bits);

  // Written again (a line that writes its record twice): one previews line.
  std::string again = ReadText(*folder + ".txt");
  ASSERT_TRUE(inbox_->WriteRecord(*folder, again, error)) << error;
  EXPECT_EQ(ReadText(*folder + ".txt"), again);
}

TEST(StateFolder, FollowsXdgStateHomeElseHome) {
  struct Case {
    const char* state;  // nullptr: unset
    const char* home;
    const char* expected;
  };
  const Case kCases[] = {
      {"/s/state", "/h", "/s/state/qxfax"},
      // A relative base directory is none, and is passed over.
      {"relative/state", "/h", "/h/.local/state/qxfax"},
      {"", "/h", "/h/.local/state/qxfax"},
      {nullptr, "/h", "/h/.local/state/qxfax"},
  };
  // A later setenv may make the pointers from getenv stale, so the values are copied first. The
  // pointers themselves are afterwards used only to tell whether a variable was set.
  const char* old_state = std::getenv("XDG_STATE_HOME");
  const char* old_home = std::getenv("HOME");
  std::string saved_state = old_state ? old_state : "", saved_home = old_home ? old_home : "";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state ? c.state : "(unset)");
    // Unset and set to an empty string are separate cases in the table, though both must lead to
    // the folder under HOME.
    if (c.state) setenv("XDG_STATE_HOME", c.state, 1); else unsetenv("XDG_STATE_HOME");
    setenv("HOME", c.home, 1);
    std::string error;
    // An error is folded into the compared string, so a failing case prints its reason next to the
    // expected path.
    EXPECT_EQ(StateFolderPath(error).value_or("(none: " + error + ")"), c.expected);
  }
  // The environment belongs to the whole process, so it is put back for the tests that follow; a
  // variable that was unset is unset again, not left empty.
  if (old_state) setenv("XDG_STATE_HOME", saved_state.c_str(), 1); else unsetenv("XDG_STATE_HOME");
  if (old_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

TEST(StateFolder, IsMadeWithItsParentsPrivateAndRefusedWhenOpen) {
  char pattern[] = "/tmp/qxfax-state-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string base = pattern;
  const char* old_state = std::getenv("XDG_STATE_HOME");
  std::string saved = old_state ? old_state : "";
  // Neither fresh nor state exists yet, so the call has to make two parents as well as the folder
  // itself.
  setenv("XDG_STATE_HOME", (base + "/fresh/state").c_str(), 1);
  std::string error;
  auto made = PrepareStateFolder(error);
  ASSERT_TRUE(made) << error;
  EXPECT_EQ(*made, base + "/fresh/state/qxfax");
  struct stat st {};
  for (const std::string& dir : {base + "/fresh", base + "/fresh/state", *made}) {
    ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  // Mode 0755 lets group and others in. The second call must refuse the folder it made itself, and
  // say why.
  chmod(made->c_str(), 0755);
  EXPECT_FALSE(PrepareStateFolder(error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
  if (old_state) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");
  std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace qxfax::test
