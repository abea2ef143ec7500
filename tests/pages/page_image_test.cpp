// A page's dots as the fonts put them there, and how many workers set the
// pages.
#include "pages/page_image.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "pages/pipeline.h"

namespace qxfax::test {
namespace {

using pages::PAGE_DOTS;

// A font of one glyph, every dot ink.
pages::Font SolidFont(unsigned width, unsigned height) {
  pages::Font font;
  font.width = width;
  font.height = height;
  font.count = 1;
  font.rows.assign(std::size_t{height} * font.RowBytes(), 0xFF);
  return font;
}

// A glyph ends where the row ends: none of it may show on the next row,
// nor past the page's last byte, wherever in a byte it starts.
TEST(PageImage, AGlyphPastTheRowsEndIsCutThere) {
  for (unsigned width : {1u, 8u, 16u, 21u}) {
    pages::ScaledFont font(SolidFont(width, 2), 1);
    for (unsigned overhang = 0; overhang <= width; ++overhang) {
      pages::PageImage page(4);
      unsigned dot = PAGE_DOTS - width + overhang;
      if (dot >= PAGE_DOTS) continue;
      // Row 2 of 4, and the last two rows, where the page ends.
      font.Draw(page, 1, dot, 0);
      font.Draw(page, 3, dot, 0);
      for (unsigned row = 0; row < page.Rows(); ++row) {
        bool inked = row >= 1;
        for (unsigned d = 0; d < PAGE_DOTS; ++d) {
          bool want = inked && d >= dot;
          ASSERT_EQ(page.Dot(row, d), want)
              << "width " << width << " at dot " << dot << ": row " << row << ", dot " << d;
        }
      }
    }
  }
}

// Workers past the processors the process may run on only take turns:
// pinned to one processor, a document is set by one worker.
TEST(PagePipeline, TakesAsManyWorkersAsTheProcessesProcessors) {
  std::thread pinned([] {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(pages::DefaultWorkers(100), 1u);
    if (CPU_COUNT(&all) >= 2) {
      int second = first + 1;
      while (!CPU_ISSET(second, &all)) ++second;
      CPU_SET(second, &one);
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      EXPECT_EQ(pages::DefaultWorkers(100), 2u);
      EXPECT_EQ(pages::DefaultWorkers(1), 1u);
    }
  });
  pinned.join();
}

}  // namespace
}  // namespace qxfax::test
