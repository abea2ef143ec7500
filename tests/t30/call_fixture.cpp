/*
 * Gives each call test a temporary folder, TIFF documents to send, settings for both ends and a
 * check of the pages that arrived. SetUp must have made the folder and its "in" subfolder before
 * MakeDocument writes there or an answerer receives there. Events gather in a Reports, whose page
 * reports name the files ExpectSamePages reads back, so the check has to run before TearDown
 * deletes the folder.
 */
#include "tests/t30/call_fixture.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "pages/render.h"

namespace qxfax::test {

// The callbacks hold this, so the Reports must stay in place and outlive the call that uses them.
t30::CallObserver Reports::Observer() {
  return {
      [this](const t30::PhaseB& b) { phase_b.push_back(b); },
      [this](const t30::PageReport& p) { pages.push_back(p); },
      [this](const t30::CallEnd& e) { ends.push_back(e); },
  };
}

void CallTest::SetUp() {
  // mkdtemp writes the real name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/qxfax-t30-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  ASSERT_EQ(mkdir(Path("in").c_str(), 0700), 0);
}

void CallTest::TearDown() { std::filesystem::remove_all(dir_); }

std::string CallTest::MakeDocument(const std::string& name, unsigned pages, bool fine) {
  std::string text;
  for (unsigned page = 1; page <= pages; ++page) {
    if (page > 1) text += '\f';
    // Lines that differ from page to page, so that pages swapped or
    // repeated show in their dots.
    for (unsigned line = 0; line < 12 * page; ++line)
      text += "Page " + std::to_string(page) + " line " + std::to_string(line) +
              " The quick brown fox jumps over the lazy dog 0123456789\r\n";
  }
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // RenderDocument reads it.
  std::ofstream(Path(name + ".txt"), std::ios::binary) << text;
  pages::RenderRequest request;
  request.document = Path(name + ".txt");
  request.tiff = Path(name);
  request.header.text = {'T', '3', '0'};
  request.header.station_id = "CALLER 1";
  request.header.time = 1700000000;
  request.resolution = fine ? pages::Resolution::FINE : pages::Resolution::NORMAL;
  request.workers = 0;
  std::string error;
  auto made = pages::RenderDocument(request, error);
  EXPECT_TRUE(made) << error;
  EXPECT_EQ(made ? made->pages : 0, pages);
  return request.tiff;
}

t30::CallSettings CallTest::Caller(std::vector<std::string> documents) const {
  t30::CallSettings settings;
  settings.role = t30::Role::CALLER;
  settings.ident = "CALLER 1";
  settings.documents = std::move(documents);
  return settings;
}

t30::CallSettings CallTest::Answerer() const {
  t30::CallSettings settings;
  settings.role = t30::Role::ANSWERER;
  settings.ident = "ANSWERER 2";
  settings.receive_folder = Path("in");
  return settings;
}

void CallTest::ExpectSamePages(const std::vector<FaxPage>& sent,
                               const std::vector<t30::PageReport>& got) {
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    std::vector<FaxPage> pages = ReadTiffPages(got[i].file);
    ASSERT_EQ(pages.size(), 1u) << "a received page is a file of one page";
    EXPECT_EQ(pages[0].width, 1728u);
    ASSERT_EQ(pages[0].rows, sent[i].rows);
    EXPECT_FLOAT_EQ(pages[0].y_resolution, sent[i].y_resolution);
    // Rounds up to whole bytes: 1728 dots take (1728 + 7) / 8 = 216 bytes a row.
    std::size_t row_bytes = (sent[i].width + 7) / 8;
    for (unsigned row = 0; row < sent[i].rows; ++row) {
      if (!std::equal(sent[i].bits.begin() + row * row_bytes,
                      sent[i].bits.begin() + (row + 1) * row_bytes,
                      pages[0].bits.begin() + row * row_bytes)) {
        // Stops at the first differing row, since one shifted row could make all later rows fail
        // too.
        ADD_FAILURE() << "row " << row << " differs";
        return;
      }
    }
  }
}

}  // namespace qxfax::test
