#include "pages/mh_coder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pages/geometry.h"
#include "pages/mh_codes.h"

namespace qxfax::pages {

namespace {

constexpr unsigned ROW_WORDS = PAGE_DOTS / 64;
static_assert(PAGE_DOTS % 64 == 0, "a row is whole 64-bit words");
static_assert(std::endian::native == std::endian::little, "rows are loaded as little-endian words");
static_assert(PAGE_DOTS <= MH_LONGEST_RUN, "a row's longest run has its codes");

// The most bytes one row can take: a run of one dot costs at most 6 bits
// (white 000111), the row's first run at most 8 (white 0 before black),
// and the EOL 12; with room for the bits still held.
constexpr std::size_t ROW_BOUND = (PAGE_DOTS * 6 + 8 + 12) / 8 + 16;

// A whole run's codes, make-up then terminating, as one code of at most
// 13 + 12 bits.
struct RunCode {
  uint32_t bits = 0;
  uint32_t length = 0;
};

struct RunTables {
  std::array<RunCode, PAGE_DOTS + 1> colour[2];
};

// Returns the codes of every run from 0 to a row's width, for both colours.
const RunTables& Tables() {
  static const RunTables tables = [] {
    RunTables made;
    for (unsigned black = 0; black < 2; ++black) {
      for (unsigned run = 0; run <= PAGE_DOTS; ++run) {
        RunCode code;
        if (run >= MH_MAKEUP_STEP) {
          MhCode makeup = MhMakeup(black != 0, run - run % MH_MAKEUP_STEP);
          code.bits = makeup.bits;
          code.length = makeup.length;
        }
        MhCode rest = MhTerminating(black != 0, run % MH_MAKEUP_STEP);
        code.bits = code.bits << rest.length | rest.bits;
        code.length += rest.length;
        made.colour[black][run] = code;
      }
    }
    return made;
  }();
  return tables;
}

// Bits into bytes, the first bit the most significant: up to 31 bits wait
// in the low end of held until 32 are there to store.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}

  void Put(uint32_t bits, unsigned length) {
    held_ = held_ << length | bits;
    count_ += length;
    if (count_ >= 32) {
      count_ -= 32;
      uint32_t word = static_cast<uint32_t>(held_ >> count_);
      out_[0] = static_cast<uint8_t>(word >> 24);
      out_[1] = static_cast<uint8_t>(word >> 16);
      out_[2] = static_cast<uint8_t>(word >> 8);
      out_[3] = static_cast<uint8_t>(word);
      out_ += 4;
    }
  }
  // Writes what is held, the last byte padded with 0 bits. Returns where
  // the coded bytes end.
  uint8_t* Flush() {
    while (count_ >= 8) {
      count_ -= 8;
      *out_++ = static_cast<uint8_t>(held_ >> count_);
    }
    if (count_ > 0) *out_++ = static_cast<uint8_t>(held_ << (8 - count_));
    count_ = 0;
    return out_;
  }
  uint8_t* At() const { return out_; }
  // Goes on writing at out, a copy of where it stood.
  void MoveTo(uint8_t* out) { out_ = out; }

 private:
  uint8_t* out_;
  uint64_t held_ = 0;
  unsigned count_ = 0;
};

// Codes one row: its dots as words, the leftmost dot the top bit.
void CodeRow(const uint8_t* row, const RunTables& tables, BitWriter& writer) {
  uint64_t words[ROW_WORDS];
  for (unsigned i = 0; i < ROW_WORDS; ++i) {
    uint64_t word;
    std::memcpy(&word, row + 8 * i, 8);
    words[i] = __builtin_bswap64(word);  // the first byte the top one
  }
  writer.Put(MH_EOL.bits, MH_EOL.length);
  unsigned at = 0;
  unsigned black = 0;
  for (;;) {
    // The next dot of the other colour: inverted for black, its first 1.
    uint64_t flip = black != 0 ? ~uint64_t{0} : 0;
    unsigned index = at / 64;
    uint64_t word = (words[index] ^ flip) & (~uint64_t{0} >> (at % 64));
    while (word == 0 && ++index < ROW_WORDS) word = words[index] ^ flip;
    unsigned end = index < ROW_WORDS ? index * 64 + static_cast<unsigned>(std::countl_zero(word))
                                     : PAGE_DOTS;
    const RunCode& code = tables.colour[black][end - at];
    writer.Put(code.bits, code.length);
    if (end >= PAGE_DOTS) return;
    at = end;
    black ^= 1;
  }
}

}  // namespace

std::vector<uint8_t> EncodePage(const PageImage& page) {
  const RunTables& tables = Tables();
  std::vector<uint8_t> coded(std::max<std::size_t>(ROW_BOUND, page.Rows() * std::size_t{64}));
  BitWriter writer(coded.data());
  for (unsigned row = 0; row < page.Rows(); ++row) {
    std::size_t at = static_cast<std::size_t>(writer.At() - coded.data());
    if (coded.size() - at < ROW_BOUND) {
      coded.resize(std::max(2 * coded.size(), at + ROW_BOUND));
      writer.MoveTo(coded.data() + at);
    }
    CodeRow(page.Row(row), tables, writer);
  }
  std::size_t at = static_cast<std::size_t>(writer.At() - coded.data());
  if (coded.size() - at < 8) coded.resize(at + 8);
  writer.MoveTo(coded.data() + at);
  coded.resize(static_cast<std::size_t>(writer.Flush() - coded.data()));
  return coded;
}

}  // namespace qxfax::pages
