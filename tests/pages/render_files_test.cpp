// What RenderDocument does to the names around it: every name looked at
// before a page is set, the document never written over, a link's target
// replaced and the link kept, devices written through and never replaced,
// a failure that costs no file that was there, and the limits the TIFF
// itself sets.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "pages/render.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;

class RenderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-render-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Slurp(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Every name under the folder, with what it is: a file's bytes, a link's
  // target, or "(folder)".
  std::map<std::string, std::string> Everything() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      std::string name = entry.path().lexically_relative(dir_);
      if (entry.is_symlink()) {
        all[name] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_directory()) {
        all[name] = "(folder)";
      } else {
        all[name] = Slurp(name);
      }
    }
    return all;
  }
  // A request for doc.txt of three pages into out.tif and out-n.png.
  pages::RenderRequest Request() const {
    Write("doc.txt", "a\fb\fc");
    pages::RenderRequest request;
    request.document = Path("doc.txt");
    request.tiff = Path("out.tif");
    request.png_stem = Path("out");
    request.header.time = 1700000000;
    request.workers = 0;
    return request;
  }

  std::string dir_;
};

TEST_F(RenderFiles, ANameThatCannotBeWrittenFailsBeforeAnyPageAndCostsNothing) {
  using pages::OutputMode;
  struct Case {
    const char* name;
    OutputMode mode;
    std::function<void(pages::RenderRequest&)> spoil;
    const char* says;
  };
  const Case kCases[] = {
      {"a later page's PNG is a folder", OutputMode::REPLACE,
       [&](auto&) { fs::create_directory(Path("out-3.png")); }, "out-3.png is a directory"},
      {"the TIFF is a folder", OutputMode::REPLACE,
       [&](auto&) {
         fs::remove(Path("out.tif"));
         fs::create_directory(Path("out.tif"));
       },
       "out.tif is a directory"},
      {"the document is page 1's PNG", OutputMode::REPLACE,
       [&](auto& r) {
         fs::rename(Path("doc.txt"), Path("out-1.png"));
         r.document = Path("out-1.png");
       },
       "out-1.png is the document"},
      {"the document is the TIFF", OutputMode::REPLACE,
       [&](auto& r) { r.tiff = r.document; }, "doc.txt is the document"},
      {"the TIFF is another name of the document", OutputMode::REPLACE,
       [&](auto& r) {
         fs::remove(Path("out.tif"));
         fs::create_hard_link(r.document, Path("out.tif"));
       },
       "out.tif is the document"},
      {"the outbox has a link where page 3's PNG goes", OutputMode::PRIVATE_NEW,
       [&](auto&) {
         fs::remove(Path("out.tif"));
         fs::remove(Path("out-1.png"));
         fs::create_symlink(Path("elsewhere"), Path("out-3.png"));
       },
       "out-3.png"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    auto request = Request();
    request.mode = c.mode;
    Write("out.tif", "the old pages");
    Write("out-1.png", "the old page 1");
    Write("elsewhere", "not the outbox's");
    c.spoil(request);
    auto before = Everything();
    std::string error;
    EXPECT_FALSE(pages::RenderDocument(request, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(Everything(), before);
  }
}

TEST_F(RenderFiles, ADocumentThatIsAFifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(mkfifo(Path("doc.fifo").c_str(), 0600), 0);
  for (auto mode : {pages::OutputMode::REPLACE, pages::OutputMode::PRIVATE_NEW}) {
    auto request = Request();
    request.document = Path("doc.fifo");
    request.mode = mode;
    std::string error;
    EXPECT_FALSE(pages::RenderDocument(request, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  EXPECT_FALSE(fs::exists(Path("out.tif")));
}

// A failure says its side: the document, the document that is no file,
// or a file the pages go into. A link to the document is followed unless
// the request refuses links, as the board's outbox does.
TEST_F(RenderFiles, AFailureSaysWhetherTheDocumentOrAnOutputFailed) {
  using pages::RenderFailure;
  ASSERT_EQ(mkfifo(Path("doc.fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  fs::create_symlink("doc.txt", Path("doc.link"));
  fs::create_symlink("/dev/full", Path("full.tif"));
  struct Case {
    const char* name;
    std::function<void(pages::RenderRequest&)> spoil;
    RenderFailure failure;
  };
  const Case kCases[] = {
      {"all well", [](auto&) {}, RenderFailure::NONE},
      {"no document", [&](auto& r) { r.document = Path("missing.txt"); }, RenderFailure::INPUT},
      {"a FIFO", [&](auto& r) { r.document = Path("doc.fifo"); }, RenderFailure::NOT_A_FILE},
      {"a folder", [&](auto& r) { r.document = Path("folder"); }, RenderFailure::NOT_A_FILE},
      {"a link followed", [&](auto& r) { r.document = Path("doc.link"); }, RenderFailure::NONE},
      {"a link refused",
       [&](auto& r) {
         r.document = Path("doc.link");
         r.links = pages::DocumentLinks::REFUSED;
       },
       RenderFailure::INPUT},
      {"a TIFF in no folder", [&](auto& r) { r.tiff = Path("no/out.tif"); }, RenderFailure::OUTPUT},
      {"a PNG name that is a folder", [&](auto& r) { r.png_stem = Path("page"); },
       RenderFailure::OUTPUT},
      {"a TIFF on a full disk", [&](auto& r) { r.tiff = Path("full.tif"); }, RenderFailure::OUTPUT},
  };
  fs::create_directory(Path("page-2.png"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto request = Request();
    c.spoil(request);
    pages::RenderProgress progress;
    request.progress = &progress;
    std::string error;
    EXPECT_EQ(pages::RenderDocument(request, error).has_value(), c.failure == RenderFailure::NONE)
        << error;
    EXPECT_EQ(progress.failure, c.failure) << error;
  }
}

TEST_F(RenderFiles, NoDocumentHasMorePagesThanTheTiffCanNumber) {
  auto request = Request();
  Write("doc.txt", std::string(65535, '\f'));
  request.max_pages = 100000;
  pages::RenderProgress progress;
  request.progress = &progress;
  std::string error;
  EXPECT_FALSE(pages::RenderDocument(request, error));
  EXPECT_EQ(error, "65536 pages; at most 65535");
  EXPECT_EQ(progress.failure, pages::RenderFailure::TOO_LONG);
  EXPECT_EQ(Everything().size(), 1u);  // doc.txt alone
}

TEST_F(RenderFiles, ALinkToAFileHasItsTargetReplacedAndStaysALink) {
  fs::create_directory(Path("real"));
  std::ofstream(Path("real/pages.tif")) << "the old pages";
  fs::create_symlink("real/pages.tif", Path("out.tif"));
  auto request = Request();
  std::string error;
  auto result = pages::RenderDocument(request, error);
  ASSERT_TRUE(result) << error;
  EXPECT_EQ(result->files.front(), Path("out.tif"));
  EXPECT_TRUE(fs::is_symlink(Path("out.tif")));
  EXPECT_EQ(ReadTiffPages(Path("real/pages.tif")).size(), 3u);
  auto all = Everything();
  EXPECT_EQ(all.size(), 7u);  // doc.txt, out.tif, real, real/pages.tif, three PNGs
}

// The devices through links in the test's folder: a regression that
// replaced the name would replace the link, not the system's device.
TEST_F(RenderFiles, ADeviceIsWrittenThroughAndNeverReplaced) {
  fs::create_symlink("/dev/full", Path("full.tif"));
  fs::create_symlink("/dev/null", Path("null.tif"));
  auto request = Request();
  request.png_stem.clear();
  request.tiff = Path("full.tif");
  std::string error;
  EXPECT_FALSE(pages::RenderDocument(request, error));
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_NE(error.find("full.tif"), std::string::npos) << error;
  request.tiff = Path("null.tif");
  EXPECT_TRUE(pages::RenderDocument(request, error)) << error;
  for (const char* name : {"full.tif", "null.tif"}) {
    EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
    EXPECT_TRUE(fs::is_character_file(Path(name))) << name;
  }
  EXPECT_EQ(Everything().size(), 3u);  // doc.txt and the two links
}

// A file that cannot grow past 10,000 bytes, as on a full disk: the
// failure says why, as the system gave it, and the older pages stay.
TEST_F(RenderFiles, AWriteThatFailsSaysWhyAndLeavesEveryOlderFile) {
  struct Case {
    const char* name;
    bool pngs;
  };
  signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : {Case{"the TIFF alone", false}, Case{"the TIFF and the PNGs", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    auto request = Request();
    if (!c.pngs) request.png_stem.clear();
    Write("out.tif", "the old pages");
    Write("out-1.png", "the old page 1");
    Write("out-2.png", "the old page 2");
    auto before = Everything();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 10000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    auto result = pages::RenderDocument(request, error);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(result);
    EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
    EXPECT_EQ(Everything(), before);
  }
}

}  // namespace
}  // namespace qxfax::test
