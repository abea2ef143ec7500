#include "pages/png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qxfax::pages {

namespace {

constexpr uint8_t FILTER_UP = 2;
// CMF: deflate with a 32 KB window; FLG: the fastest level, and a check
// that makes the pair a multiple of 31.
constexpr uint8_t ZLIB_HEADER[] = {0x78, 0x01};
constexpr unsigned LONGEST_MATCH = 258;
constexpr unsigned SHORTEST_MATCH = 3;
constexpr unsigned END_OF_BLOCK = 256;
constexpr uint64_t ADLER_BASE = 65521;

// The Huffman code lengths of the literal/length alphabet, one table for
// every page: made once from the symbols' counts on pages of words, of
// random characters and of the example document, every symbol given a
// code. Against deflate's own fixed codes a symbol takes 5.5 bits, not 8.1.
constexpr uint8_t LITERAL_LENGTHS[] = {
    4, 7, 6, 7, 6, 9, 7, 7, 6, 11, 9, 14, 7, 8, 7, 6,
    5, 11, 11, 14, 9, 13, 11, 13, 7, 6, 8, 9, 7, 11, 8, 7,
    7, 9, 11, 13, 6, 13, 13, 13, 9, 13, 13, 13, 13, 13, 11, 13,
    7, 8, 10, 9, 9, 13, 13, 11, 7, 13, 11, 13, 8, 13, 8, 7,
    7, 13, 11, 13, 11, 13, 13, 11, 8, 13, 13, 13, 13, 13, 13, 13,
    9, 13, 13, 13, 13, 9, 9, 13, 13, 13, 13, 13, 8, 13, 13, 13,
    7, 10, 13, 13, 11, 13, 9, 13, 13, 13, 13, 13, 13, 13, 11, 13,
    7, 11, 13, 11, 9, 13, 13, 13, 8, 13, 13, 13, 8, 13, 11, 9,
    6, 9, 8, 13, 8, 13, 13, 13, 8, 13, 13, 13, 8, 11, 11, 11,
    7, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 10, 13, 13, 10,
    7, 13, 13, 13, 8, 13, 11, 13, 13, 13, 9, 9, 13, 13, 13, 13,
    9, 13, 11, 13, 13, 13, 13, 13, 8, 11, 11, 13, 11, 13, 11, 13,
    7, 7, 9, 13, 8, 13, 11, 11, 7, 9, 13, 13, 9, 8, 10, 9,
    6, 13, 11, 13, 13, 13, 13, 13, 11, 13, 13, 13, 6, 13, 11, 9,
    7, 7, 8, 11, 7, 9, 9, 6, 7, 13, 13, 13, 9, 13, 11, 9,
    5, 6, 7, 10, 6, 13, 13, 11, 6, 7, 7, 9, 6, 7, 7, 6,
    10, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6,
    7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 10, 6};
// The distances: one byte back takes a bit, one row of a fax page (217
// bytes, code 15) two; the rest, never used on a fax page, six or seven.
constexpr uint8_t DISTANCE_LENGTHS[] = {1, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                        2, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
// The block gives those lengths in a code of its own: 4 bits for each of
// 0 to 15, no run-length codes, some 160 bytes a page.
constexpr unsigned LENGTH_CODE_BITS = 4;
constexpr unsigned LENGTH_CODE_ORDER[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr unsigned LONGEST_CODE = 15;

template <std::size_t N>
constexpr bool Complete(const uint8_t (&lengths)[N]) {
  uint64_t room = 0;
  for (uint8_t length : lengths) room += length == 0 ? 0 : uint64_t{1} << (LONGEST_CODE - length);
  return room == uint64_t{1} << LONGEST_CODE;
}
static_assert(std::size(LITERAL_LENGTHS) == 286 && Complete(LITERAL_LENGTHS));
static_assert(std::size(DISTANCE_LENGTHS) == 30 && Complete(DISTANCE_LENGTHS));

// Lengths 3 to 258 as length codes 257 to 285: each code's shortest length
// and its extra bits.
constexpr unsigned LENGTH_BASE[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned LENGTH_EXTRA[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Distances 1 to 32768 as distance codes 0 to 29, each 5 bits.
constexpr unsigned DISTANCE_BASE[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr unsigned DISTANCE_EXTRA[] = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");

using Code = PngDeflate::Code;

constexpr uint32_t Reversed(uint32_t code, unsigned bits) {
  uint32_t out = 0;
  for (unsigned i = 0; i < bits; ++i) out |= ((code >> i) & 1) << (bits - 1 - i);
  return out;
}

// Returns the canonical codes of the lengths (RFC 1951, 3.2.2). Huffman
// codes go out first bit first, the most significant; the stream is filled
// from its lowest bit, so each code is stored reversed.
template <std::size_t N>
constexpr std::array<Code, N> Canonical(const uint8_t (&lengths)[N]) {
  unsigned per_length[LONGEST_CODE + 1] = {};
  for (uint8_t length : lengths) ++per_length[length];
  per_length[0] = 0;
  uint32_t next[LONGEST_CODE + 1] = {};
  uint32_t code = 0;
  for (unsigned bits = 1; bits <= LONGEST_CODE; ++bits) {
    code = (code + per_length[bits - 1]) << 1;
    next[bits] = code;
  }
  std::array<Code, N> codes{};
  for (std::size_t i = 0; i < N; ++i) {
    if (lengths[i] != 0) codes[i] = {Reversed(next[lengths[i]]++, lengths[i]), lengths[i]};
  }
  return codes;
}
constexpr std::array<Code, 286> SYMBOLS = Canonical(LITERAL_LENGTHS);
constexpr std::array<Code, 30> DISTANCES = Canonical(DISTANCE_LENGTHS);

// Every match length as its code and extra bits together.
constexpr std::array<Code, LONGEST_MATCH + 1> MakeLengths() {
  std::array<Code, LONGEST_MATCH + 1> lengths{};
  for (unsigned length = SHORTEST_MATCH; length <= LONGEST_MATCH; ++length) {
    unsigned i = 0;
    while (i + 1 < std::size(LENGTH_BASE) && LENGTH_BASE[i + 1] <= length) ++i;
    Code symbol = SYMBOLS[257 + i];
    lengths[length] = {symbol.bits | (length - LENGTH_BASE[i]) << symbol.count,
                       symbol.count + LENGTH_EXTRA[i]};
  }
  return lengths;
}
constexpr std::array<Code, LONGEST_MATCH + 1> LENGTHS = MakeLengths();

// Returns distance's code and extra bits together; 1 to 32768.
Code DistanceCode(unsigned distance) {
  unsigned i = 0;
  while (i + 1 < std::size(DISTANCE_BASE) && DISTANCE_BASE[i + 1] <= distance) ++i;
  return {DISTANCES[i].bits | (distance - DISTANCE_BASE[i]) << DISTANCES[i].count,
          DISTANCES[i].count + DISTANCE_EXTRA[i]};
}

}  // namespace

PngDeflate::PngDeflate(unsigned row_bytes, std::vector<uint8_t>& out)
    : out_(out), row_bytes_(row_bytes), previous_(row_bytes, 0xFF), filtered_(row_bytes + 1),
      last_filtered_(row_bytes + 1) {
  used_ = out_.size();
  Room(sizeof ZLIB_HEADER);
  std::memcpy(out_.data() + used_, ZLIB_HEADER, sizeof ZLIB_HEADER);
  used_ += sizeof ZLIB_HEADER;
  // One block, the last, of codes of its own: the tables above.
  Room(512);
  Bits(1, 1);
  Bits(2, 2);
  Bits(std::size(LITERAL_LENGTHS) - 257, 5);
  Bits(std::size(DISTANCE_LENGTHS) - 1, 5);
  Bits(std::size(LENGTH_CODE_ORDER) - 4, 4);
  for (unsigned symbol : LENGTH_CODE_ORDER) Bits(symbol < 16 ? LENGTH_CODE_BITS : 0, 3);
  // With every length 4 bits long, length n's code is n itself.
  for (uint8_t length : LITERAL_LENGTHS) Bits(Reversed(length, LENGTH_CODE_BITS), LENGTH_CODE_BITS);
  for (uint8_t length : DISTANCE_LENGTHS) Bits(Reversed(length, LENGTH_CODE_BITS), LENGTH_CODE_BITS);
  one_back_ = DistanceCode(1);
  row_back_ = DistanceCode(row_bytes + 1);
}

namespace {

// The stream's bits as one coding step holds them: in registers, written
// back to the coder at its end (a byte store through the buffer would
// otherwise make the compiler reload every member after it).
struct BitSink {
  uint64_t buffer;
  unsigned count;
  uint8_t* at;

  [[gnu::always_inline]] void Put(uint32_t bits, unsigned n) {
    buffer |= uint64_t{bits} << count;
    count += n;
    if (count >= 32) {
      // Eight bytes stored, four kept: the room is there (Room), and the
      // four past them are written over by the next store.
      std::memcpy(at, &buffer, 8);
      at += 4;
      buffer >>= 32;
      count -= 32;
    }
  }
  [[gnu::always_inline]] void Literal(uint8_t byte) { Put(SYMBOLS[byte].bits, SYMBOLS[byte].count); }
  // A copy of length bytes from distance back; length 3 to 258.
  [[gnu::always_inline]] void Match(unsigned length, const Code& distance) {
    const Code& l = LENGTHS[length];
    Put(l.bits | distance.bits << l.count, l.count + distance.count);
  }
  // Copies length bytes (3 or more) from distance back, as matches of 3 to 258.
  void Copy(unsigned length, const Code& distance) {
    while (length >= SHORTEST_MATCH) {
      unsigned n = length < LONGEST_MATCH ? length : LONGEST_MATCH;
      // Never leave one or two bytes, which no match can take.
      if (length - n != 0 && length - n < SHORTEST_MATCH) n = length - SHORTEST_MATCH;
      Match(n, distance);
      length -= n;
    }
  }
};

}  // namespace

void PngDeflate::Bits(uint32_t bits, unsigned count) {
  BitSink sink{bit_buffer_, bit_count_, out_.data() + used_};
  sink.Put(bits, count);
  Keep(sink.buffer, sink.count, sink.at);
}

void PngDeflate::Keep(uint64_t buffer, unsigned count, uint8_t* at) {
  bit_buffer_ = buffer;
  bit_count_ = count;
  used_ = static_cast<std::size_t>(at - out_.data());
}

void PngDeflate::Room(std::size_t bytes) {
  // Grown, not zeroed bytes by bytes: resize fills only what is new.
  if (out_.size() < used_ + bytes + 8) out_.resize(std::max(2 * out_.size(), used_ + bytes + 8));
}

void PngDeflate::Literal(uint8_t byte) { Bits(SYMBOLS[byte].bits, SYMBOLS[byte].count); }

void PngDeflate::Copy(unsigned length, const Code& distance) {
  BitSink sink{bit_buffer_, bit_count_, out_.data() + used_};
  sink.Copy(length, distance);
  Keep(sink.buffer, sink.count, sink.at);
}

void PngDeflate::CodeRow() {
  const uint8_t* b = filtered_.data();
  const unsigned n = row_bytes_ + 1;
  BitSink sink{bit_buffer_, bit_count_, out_.data() + used_};
  const Code one_back = one_back_;
  int last = last_byte_;
  uint64_t sum = 0, weighted = 0;
  unsigned i = 0;
  while (i < n) {
    uint8_t v = b[i];
    unsigned j = i + 1;
    if (v == 0) {
      // The runs of 0s are most of a row: eight bytes a step, and the
      // first byte that is not 0 found from its word at once.
      for (;;) {
        if (j + 8 > n) {
          while (j < n && b[j] == 0) ++j;
          break;
        }
        uint64_t word;
        std::memcpy(&word, b + j, 8);
        if (word != 0) {
          j += static_cast<unsigned>(std::countr_zero(word)) / 8;
          break;
        }
        j += 8;
      }
    } else if (j == n || b[j] != v) {
      // A byte alone, the most common of the rest: a literal. Adler-32
      // over the runs: a byte adds itself to the first sum, and to the
      // second once for every byte from it to the row's end.
      sum += v;
      weighted += uint64_t{v} * (n - i);
      sink.Literal(v);
      last = v;
      i = j;
      continue;
    } else {
      while (j < n && b[j] == v) ++j;
    }
    unsigned run = j - i;
    if (v != 0) {
      sum += uint64_t{v} * run;
      weighted += uint64_t{v} * (uint64_t{run} * (n - i) - uint64_t{run} * (run - 1) / 2);
    }
    if (v == last && run >= SHORTEST_MATCH) {
      sink.Copy(run, one_back);
    } else if (run > SHORTEST_MATCH) {
      sink.Literal(v);
      sink.Copy(run - 1, one_back);
    } else {
      for (unsigned k = 0; k < run; ++k) sink.Literal(v);
    }
    last = v;
    i = j;
  }
  Keep(sink.buffer, sink.count, sink.at);
  last_byte_ = last;
  row_sum_ = sum;
  row_weighted_ = weighted;
}

void PngDeflate::AddToAdler() {
  const uint64_t n = row_bytes_ + 1;
  uint64_t a = adler_ & 0xFFFF, b = adler_ >> 16;
  b = (b + n * a + row_weighted_) % ADLER_BASE;
  a = (a + row_sum_) % ADLER_BASE;
  adler_ = static_cast<uint32_t>(b << 16 | a);
}

void PngDeflate::FlushRepeats() {
  if (repeats_ == 0) return;
  const unsigned n = row_bytes_ + 1;
  if (std::size_t{repeats_} * n >= SHORTEST_MATCH) {
    // A row of the same filtered bytes as the one before is a copy of it,
    // and a run of them one copy that goes on over itself.
    unsigned long long left = std::size_t{repeats_} * n;
    while (left > 0) {
      // Whole rows at a time, so that what is left is always a copy too.
      unsigned long long rows = left / n < 1000 ? left / n : 1000;
      // At most two matches for every 255 bytes, each at most 4 bytes.
      Room(rows * n / 32 + 64);
      Copy(static_cast<unsigned>(rows * n), row_back_);
      left -= rows * n;
    }
  } else {
    Room(2 * std::size_t{n});
    for (uint8_t byte : last_filtered_) Literal(byte);
  }
  repeats_ = 0;
}

void PngDeflate::AddRow(const uint8_t* dots) {
  const unsigned n = row_bytes_ + 1;
  // A row like the one above is all 0s after the filter: most of a page,
  // and found without a byte's arithmetic.
  bool same = !first_row_ && std::memcmp(dots, previous_.data(), row_bytes_) == 0;
  if (same && last_zero_) {
    ++repeats_;
    AddToAdler();
    return;
  }
  // PNG's Up filter takes each byte less the one above; grey is the ink
  // inverted, so that is the ink above less the ink here.
  filtered_[0] = FILTER_UP;
  if (same) {
    std::memset(filtered_.data() + 1, 0, row_bytes_);
  } else {
    uint8_t* out = filtered_.data() + 1;
    uint8_t* above = previous_.data();
    unsigned i = 0;
    // Eight bytes a step, each less its own without a borrow between them:
    // the high bits are taken apart and put back.
    constexpr uint64_t HIGH = 0x8080808080808080;
    for (; i + 8 <= row_bytes_; i += 8) {
      uint64_t a, d;
      std::memcpy(&a, above + i, 8);
      std::memcpy(&d, dots + i, 8);
      uint64_t difference = ((a | HIGH) - (d & ~HIGH)) ^ ((a ^ ~d) & HIGH);
      std::memcpy(out + i, &difference, 8);
      std::memcpy(above + i, &d, 8);
    }
    for (; i < row_bytes_; ++i) {
      out[i] = static_cast<uint8_t>(above[i] - dots[i]);
      above[i] = dots[i];
    }
  }
  if (!first_row_ && std::memcmp(filtered_.data(), last_filtered_.data(), n) == 0) {
    ++repeats_;
    AddToAdler();
    return;
  }
  FlushRepeats();
  Room(2 * std::size_t{n});
  CodeRow();
  first_row_ = false;
  last_zero_ = same;
  last_filtered_.swap(filtered_);
  AddToAdler();
}

void PngDeflate::Finish() {
  FlushRepeats();
  Room(16);
  Bits(SYMBOLS[END_OF_BLOCK].bits, SYMBOLS[END_OF_BLOCK].count);
  out_.resize(used_);
  for (; bit_count_ > 0; bit_count_ = bit_count_ > 8 ? bit_count_ - 8 : 0) {
    out_.push_back(static_cast<uint8_t>(bit_buffer_));
    bit_buffer_ >>= 8;
  }
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<uint8_t>(adler_ >> shift));
}

}  // namespace qxfax::pages
