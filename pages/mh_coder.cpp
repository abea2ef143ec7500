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

// What BitWriter stores past the bytes it has finished.
constexpr std::size_t STORE_SLACK = 8;

// The most bytes one row can take: a run of one dot costs at most 6 bits
// (white 000111), the row's first run at most 8 (white 0 before black),
// and the EOL 12; with room for the bits still held and the last store.
constexpr std::size_t ROW_BOUND = (PAGE_DOTS * 6 + 8 + 12) / 8 + 1 + STORE_SLACK;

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

// Bits into bytes, the first bit the most significant. Every Put stores
// eight bytes at once, its whole bytes and the partial one after them, and
// moves on by the whole ones only: no branch on how full a word is, which
// a page of random runs would guess wrong every few codes. The buffer
// needs STORE_SLACK bytes past the last it keeps.

class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}

  void Put(uint32_t bits, unsigned length) {
    held_ = held_ << length | bits;
    count_ += length;  // at least 2: no code is shorter, so the shift below is below 64
    uint64_t word = __builtin_bswap64(held_ << (64 - count_));
    std::memcpy(out_, &word, 8);
    out_ += count_ / 8;
    count_ %= 8;
  }
  // Returns where the coded bytes end, the last padded with 0 bits: the
  // last Put stored it so.
  uint8_t* End() const { return out_ + (count_ > 0 ? 1 : 0); }
  uint8_t* At() const { return out_; }
  // Goes on writing at out, a copy of where it stood.
  void MoveTo(uint8_t* out) { out_ = out; }

 private:
  uint8_t* out_;
  uint64_t held_ = 0;
  unsigned count_ = 0;  // bits held, 0 to 7 between Puts
};

// Codes one row: its dots as words, the leftmost dot the top bit. A run
// ends at each dot that differs from the one before it; those dots are
// found a word at a time, so that finding a run costs a count of zeros and
// depends on nothing but the word.
inline void CodeRow(const uint8_t* row, const RunTables& tables, BitWriter& writer) {
  writer.Put(MH_EOL.bits, MH_EOL.length);
  const RunCode* codes = tables.colour[0].data();  // the colour of the run now
  const RunCode* other = tables.colour[1].data();
  unsigned start = 0;    // the run's first dot
  uint64_t before = 0;   // the dot before the word, as the word's top bit: white at first
  for (unsigned index = 0; index < ROW_WORDS; ++index) {
    uint64_t word;
    std::memcpy(&word, row + 8 * index, 8);
    word = __builtin_bswap64(word);  // the first byte the top one
    uint64_t changes = word ^ (word >> 1 | before);
    before = word << 63;
    while (changes != 0) {
      unsigned at = static_cast<unsigned>(std::countl_zero(changes));
      changes ^= uint64_t{1} << 63 >> at;
      unsigned end = index * 64 + at;
      const RunCode& code = codes[end - start];
      writer.Put(code.bits, code.length);
      std::swap(codes, other);
      start = end;
    }
  }
  const RunCode& last = codes[PAGE_DOTS - start];
  writer.Put(last.bits, last.length);
}

// Codes every row of page into coded, grown as it needs. Returns the
// length coded. Counting leading zeros is most of finding a run: on x86
// the processor's own instruction for it (lzcnt) is taken where it has
// one (with the rest of x86-64-v3), chosen once when the program loads.
#if defined(__x86_64__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
std::size_t CodeRows(const PageImage& page, const RunTables& tables, std::vector<uint8_t>& coded) {
  BitWriter writer(coded.data());
  for (unsigned row = 0; row < page.Rows(); ++row) {
    std::size_t at = static_cast<std::size_t>(writer.At() - coded.data());
    if (coded.size() - at < ROW_BOUND) {
      coded.resize(std::max(2 * coded.size(), at + ROW_BOUND));
      writer.MoveTo(coded.data() + at);
    }
    CodeRow(page.Row(row), tables, writer);
  }
  return static_cast<std::size_t>(writer.End() - coded.data());
}

}  // namespace

std::vector<uint8_t> EncodePage(const PageImage& page) {
  std::vector<uint8_t> coded(std::max<std::size_t>(ROW_BOUND, page.Rows() * std::size_t{64}));
  coded.resize(CodeRows(page, Tables(), coded));
  return coded;
}

}  // namespace qxfax::pages
