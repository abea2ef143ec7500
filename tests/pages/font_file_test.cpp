// A board font read from its file, as faxboard reads a downloaded font and
// faxrender its --font: what is read, and why what is not is refused.
#include "pages/font_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qxfax {
namespace {

namespace fs = std::filesystem;

// Writes fonts and other files into a temporary folder and checks what pages::ReadFontFile makes
// of them. The fixture makes the folder before a test and removes it after; Put writes a file
// there and hands its path on to the reader. Font bytes come from FontOf, which gives every row
// the same filler and lets pages::FontBytes add the header, so 8 x 16 with 256 glyphs gives 4096
// bytes of rows in a file of 4112. A refusal is judged by its fault value and by a piece of its
// error text.
std::vector<uint8_t> FontOf(unsigned width, unsigned height, unsigned count) {
  pages::Font font;
  font.width = width;
  font.height = height;
  font.count = count;
  font.rows.assign(std::size_t{count} * height * font.RowBytes(), 0x5A);
  return pages::FontBytes(font);
}

class FontFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-fontfile-XXXXXX";
    // mkdtemp puts the real name over the X's, so pattern must be a writable array and is copied
    // to dir_ only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // reader given the path finds the whole file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string dir_;
};

TEST_F(FontFileTest, TheLargestFontIsReadAndOneByteMoreIsNot) {
  std::string error;
  pages::FontFileFault fault;
  std::vector<uint8_t> largest = FontOf(pages::FONT_MAX_WIDTH, pages::FONT_MAX_HEIGHT,
                                        pages::FONT_MAX_GLYPHS);
  auto font = pages::ReadFontFile(Put("largest.bin", largest), false, fault, error);
  ASSERT_TRUE(font) << error;
  EXPECT_EQ(font->width, pages::FONT_MAX_WIDTH);
  EXPECT_EQ(font->count, pages::FONT_MAX_GLYPHS);
  // From here largest is one byte past the limit, and its new size is the length the error must
  // name.
  largest.push_back(0);
  std::string longer = Put("longer.bin", largest);
  EXPECT_FALSE(pages::ReadFontFile(longer, false, fault, error));
  EXPECT_EQ(fault, pages::FontFileFault::UNREADABLE);
  EXPECT_NE(error.find("it is " + std::to_string(largest.size()) + " bytes long"),
            std::string::npos)
      << error;
}

TEST_F(FontFileTest, WhatIsNoFontFileIsRefusedWithWhy) {
  std::string font = Put("font.bin", FontOf(8, 16, 256));
  std::string text = Put("text.doc", {'H', 'e', 'l', 'l', 'o'});
  std::string link = dir_ + "/link.bin";
  fs::create_symlink(font, link);
  std::string fifo = dir_ + "/font.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    bool follow_links;
    pages::FontFileFault fault;
    std::string says;
  };
  const Case kCases[] = {
      {"missing", dir_ + "/missing.bin", true, pages::FontFileFault::UNREADABLE,
       "cannot open " + dir_ + "/missing.bin"},
      // Not waited on for a writer.
      {"a FIFO", fifo, true, pages::FontFileFault::UNREADABLE, fifo + " is not a regular file"},
      {"a folder", dir_, true, pages::FontFileFault::UNREADABLE, dir_ + " is not a regular file"},
      {"a link where links are refused", link, false, pages::FontFileFault::UNREADABLE,
       "cannot open " + link},
      {"text", text, true, pages::FontFileFault::NOT_A_FONT, "it does not begin with \"QXFONT\""},
  };
  for (const auto& c : kCases) {
    std::string error;
    // The fault starts as the value the case does not expect, so the check below passes only if
    // ReadFontFile set it. For "text", which expects NOT_A_FONT, it starts as UNREADABLE.
    pages::FontFileFault fault = pages::FontFileFault::NOT_A_FONT;
    if (c.fault == fault) fault = pages::FontFileFault::UNREADABLE;
    EXPECT_FALSE(pages::ReadFontFile(c.path, c.follow_links, fault, error)) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  // The same link with links followed must be read, which shows that the case above was refused
  // for follow_links and not for a broken link.
  std::string error;
  pages::FontFileFault fault;
  EXPECT_TRUE(pages::ReadFontFile(link, true, fault, error)) << "links followed: " << error;
}

}  // namespace
}  // namespace qxfax
