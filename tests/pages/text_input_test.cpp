// UTF-8 documents set as page 437 codes, and what their first bytes say
// they are: each read through RenderDocument, as faxrender and the board
// read them, and the pages' cells compared with what they must hold.
#include "pages/text_input.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/document_kind.h"
#include "pages/render.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using pages::STAND_IN_CODE;

constexpr uint8_t S = STAND_IN_CODE;

std::vector<uint8_t> Codes(std::initializer_list<int> codes) {
  std::vector<uint8_t> out;
  for (int c : codes) out.push_back(static_cast<uint8_t>(c));
  return out;
}

struct Utf8Case {
  const char* name;
  std::string text;
  std::vector<uint8_t> codes;
  unsigned long long missing;
};

const Utf8Case kUtf8Cases[] = {
    {"ASCII, line ends and a form feed as they are", "Hi\tyou\r\n\f.", Codes({'H', 'i', '\t', 'y', 'o', 'u', '\r', '\n', '\f', '.'}), 0},
    {"box drawing", "\u2554\u2550\u2557\n\u2502\u2588\u2502", Codes({0xC9, 0xCD, 0xBB, '\n', 0xB3, 0xDB, 0xB3}), 0},
    {"accented letters", "caf\u00e9 \u00fcber \u00c5", Codes({'c', 'a', 'f', 0x82, ' ', 0x81, 'b', 'e', 'r', ' ', 0x8F}), 0},
    {"Greek and mathematics", "\u03b1\u00df\u03c0 \u2264\u221e", Codes({0xE0, 0xE1, 0xE3, ' ', 0xF3, 0xEC}), 0},
    {"the black square itself is no stand-in", "\u25a0", Codes({0xFE}), 0},
    {"a character outside page 437", "a\u20acb", Codes({'a', S, 'b'}), 1},
    {"four-byte characters outside it", "\U0001F600\U0001F4E0!", Codes({S, S, '!'}), 2},
    {"a lone continuation byte", "a\x80z", Codes({'a', S, 'z'}), 1},
    {"a lead byte cut short by ASCII", "a\xE2\x94z", Codes({'a', S, 'z'}), 1},
    {"bytes that start nothing", "\xFF\xFE.", Codes({S, S, '.'}), 2},
    {"a Latin-1 byte among UTF-8", "caf\xE9 \u00e9", Codes({'c', 'a', 'f', S, ' ', 0x82}), 1},
    {"cut short at the very end", "ok\xE2\x95", Codes({'o', 'k', S}), 1},
    {"an overlong A", "a\xC1\x81z", Codes({'a', S, 'z'}), 1},
};

// Every split of the text into two pieces gives the same codes: a
// character cut by a piece's end is finished by the next.
TEST(Utf8ToCp437, EachCharacterBecomesItsCodeOrTheStandInWhereverThePiecesEnd) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      pages::Utf8ToCp437 converter;
      std::vector<uint8_t> codes;
      converter.Feed(std::span(bytes).first(split), codes);
      converter.Feed(std::span(bytes).subspan(split), codes);
      converter.Finish(codes);
      EXPECT_EQ(codes, c.codes) << "split at " << split;
      EXPECT_EQ(converter.Missing(), c.missing) << "split at " << split;
    }
    // A byte at a time, the hardest split of all.
    pages::Utf8ToCp437 converter;
    std::vector<uint8_t> codes;
    for (uint8_t byte : bytes) converter.Feed(std::span(&byte, 1), codes);
    converter.Finish(codes);
    EXPECT_EQ(codes, c.codes) << "a byte at a time";
    EXPECT_EQ(converter.Missing(), c.missing) << "a byte at a time";
  }
}

class TextInput : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qxfax-input-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// The same codes set from UTF-8 and from page 437 make the same pages, and
// the count comes back with the result.
TEST_F(TextInput, AUtf8DocumentSetsThePagesItsCodesWould) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path("utf8.txt"), std::ios::binary | std::ios::trunc) << c.text;
    std::ofstream(Path("cp437.txt"), std::ios::binary | std::ios::trunc)
        << std::string(c.codes.begin(), c.codes.end());
    pages::RenderRequest request;
    request.document = Path("utf8.txt");
    request.input = pages::TextInput::UTF8;
    request.tiff = Path("utf8.tif");
    request.header.time = 0;
    std::string error;
    auto utf8 = pages::RenderDocument(request, error);
    ASSERT_TRUE(utf8) << error;
    EXPECT_EQ(utf8->missing_glyphs, c.missing);
    request.document = Path("cp437.txt");
    request.input = pages::TextInput::CP437;
    request.tiff = Path("cp437.tif");
    auto cp437 = pages::RenderDocument(request, error);
    ASSERT_TRUE(cp437) << error;
    EXPECT_EQ(cp437->missing_glyphs, 0u);
    EXPECT_EQ(utf8->pages, cp437->pages);
    std::ifstream a(Path("utf8.tif"), std::ios::binary), b(Path("cp437.tif"), std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) ==
                std::string(std::istreambuf_iterator<char>(b), {}));
  }
}

TEST(LooksLike, TheFirstBytesTellWhatAFileIs) {
  using namespace std::string_literals;
  struct Case {
    std::string first;
    const char* kind;  // nullptr: text
  };
  const Case kCases[] = {
      {"%PDF-1.7\n%\xe2\xe3", "pdf"},
      {"%!PS-Adobe-3.0\n", "postscript"},
      {"II*\0\x08\0\0\0"s, "tiff"},
      {"MM\0*\0\0\0\x08"s, "tiff"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "jpeg"},
      {"Dear Sir,\r\n", nullptr},
      {"", nullptr},
      {"%PDF", nullptr},          // cut short: no signature whole
      {" %PDF-1.4", nullptr},     // not at the start
      {"II*", nullptr},
      {"\x89PNG\r\n", nullptr},
      {"%%PDF-1.4", nullptr},
      {"\xFF\xD8", nullptr},
      {"\xC9\xCD\xCD\xBB", nullptr},  // box drawing, as the programs send it
  };
  for (const auto& c : kCases) {
    std::vector<uint8_t> bytes(c.first.begin(), c.first.end());
    auto kind = pages::LooksLike(bytes);
    if (c.kind == nullptr) {
      EXPECT_FALSE(kind) << c.first << " looks like " << kind->name;
    } else {
      ASSERT_TRUE(kind) << c.first;
      EXPECT_EQ(kind->name, c.kind) << c.first;
    }
  }
}

// RenderDocument says what the document looked like and sets it as text
// all the same.
TEST_F(TextInput, ADocumentThatLooksLikeAPdfIsSetAsTextAndSaysSo) {
  std::ofstream(Path("doc.pdf"), std::ios::binary) << "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
  std::ofstream(Path("doc.txt"), std::ios::binary) << "1 0 obj\n";
  for (const char* name : {"doc.pdf", "doc.txt"}) {
    SCOPED_TRACE(name);
    pages::RenderRequest request;
    request.document = Path(name);
    request.tiff = Path("out.tif");
    std::string error;
    auto result = pages::RenderDocument(request, error);
    ASSERT_TRUE(result) << error;
    EXPECT_EQ(result->pages, 1u);
    EXPECT_EQ(result->looks.has_value(), std::string(name) == "doc.pdf");
    if (result->looks) {
      EXPECT_EQ(result->looks->looks, "a PDF file");
    }
  }
}

}  // namespace
}  // namespace qxfax::test
