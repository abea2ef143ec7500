// The page the README shows, docs/page-1.png, set again by faxrender as
// docs/README.md says it was made, and compared with it dot for dot: a
// change to the page setting that moves a dot either is a fault or needs a
// new picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/process.h"
#include "tests/pages/fax_pages.h"

namespace qxfax::test {
namespace {

// How docs/page-1.png was made (docs/README.md): the date of its header
// line fixed, UTC, the demonstration's header.
constexpr const char* EPOCH = "SOURCE_DATE_EPOCH=1766390400";
constexpr const char* HEADER = "QX DEMO 555 0100";

class ReadmePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-picture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string dir_;
};

// Returns where the two pages first differ, and in how many dots, or "" when
// they are the same size and every dot agrees.
std::string Difference(const FaxPage& made, const FaxPage& shown) {
  if (made.width != shown.width || made.rows != shown.rows) {
    return "made " + std::to_string(made.width) + " x " + std::to_string(made.rows) +
           ", shown " + std::to_string(shown.width) + " x " + std::to_string(shown.rows);
  }
  unsigned differ = 0;
  std::string first;
  for (unsigned row = 0; row < made.rows; ++row) {
    for (unsigned dot = 0; dot < made.width; ++dot) {
      if (made.Dot(row, dot) == shown.Dot(row, dot)) continue;
      if (differ++ == 0) first = "row " + std::to_string(row) + " dot " + std::to_string(dot);
    }
  }
  if (differ == 0) return {};
  return std::to_string(differ) + " dots differ, the first at " + first;
}

TEST_F(ReadmePicture, FaxrenderSetsTheReadmesPageDotForDot) {
  std::string err = dir_ + "/faxrender.err";
  Process render(Process::Setup{{FAXRENDER_PATH, "--header", HEADER, "--png", dir_,
                                 EXAMPLES_DIR "/testfax.doc", dir_ + "/testfax.tif"},
                                {EPOCH, "TZ=UTC"},
                                dir_,
                                err});
  render.ReadAll();
  ASSERT_EQ(render.Wait(), 0);

  FaxPage made = ReadPngPage(dir_ + "/testfax-1.png");
  FaxPage shown = ReadPngPage(SOURCE_DIR "/docs/page-1.png");
  ASSERT_NE(made.width, 0u);
  ASSERT_NE(shown.width, 0u);
  // The page is not blank: a comparison of two empty pages proves nothing.
  ASSERT_GT(shown.InkIn(0, shown.rows, 0, shown.width), 0u);
  EXPECT_EQ(Difference(made, shown), "");
}

}  // namespace
}  // namespace qxfax::test
