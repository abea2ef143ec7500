#include "pages/png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// every page: made once, length-limited to 15 bits, from the symbols' counts
// as this coder makes them on pages of words (four fifths), of random
// characters and of the example document, every symbol given a code. On a
// page of words a symbol takes 4.7 bits, against 8.2 in deflate's own fixed
// codes.
constexpr uint8_t LITERAL_LENGTHS[] = {
    2, 7, 5, 8, 6, 13, 8, 7, 5, 15, 13, 15, 7, 11, 9, 5,
    4, 15, 15, 15, 13, 15, 15, 15, 8, 6, 10, 13, 7, 15, 10, 8,
    8, 14, 15, 15, 7, 15, 15, 15, 14, 15, 15, 15, 15, 15, 15, 15,
    7, 10, 15, 13, 13, 15, 15, 15, 9, 15, 15, 15, 11, 15, 9, 8,
    8, 15, 15, 15, 15, 15, 15, 15, 10, 15, 15, 15, 15, 15, 15, 15,
    14, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 10, 15, 15, 15,
    10, 15, 15, 15, 15, 15, 14, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    9, 15, 15, 15, 14, 15, 15, 15, 10, 15, 15, 15, 12, 15, 15, 15,
    6, 15, 10, 15, 10, 15, 15, 15, 9, 15, 15, 15, 10, 15, 15, 15,
    8, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    8, 15, 15, 15, 10, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    13, 15, 15, 15, 15, 15, 15, 15, 13, 15, 15, 15, 15, 15, 15, 15,
    8, 8, 14, 15, 11, 15, 15, 15, 8, 14, 15, 15, 13, 9, 15, 14,
    7, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 6, 15, 15, 14,
    7, 8, 9, 15, 7, 13, 13, 6, 8, 15, 15, 15, 14, 15, 15, 13,
    4, 5, 8, 15, 6, 15, 15, 15, 4, 7, 8, 14, 6, 10, 8, 7,
    14, 5, 7, 6, 7, 7, 8, 8, 9, 8, 8, 8, 9, 8, 9, 7,
    8, 8, 7, 8, 9, 9, 9, 10, 11, 10, 12, 9, 15, 8};
// The distances: one byte back takes a bit, one row of a fax page (217
// bytes, code 15) two; the rest, never used on a fax page, six or seven.
constexpr uint8_t DISTANCE_LENGTHS[] = {1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                        2, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6};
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
constexpr Code DistanceCode(unsigned distance) {
  unsigned i = 0;
  while (i + 1 < std::size(DISTANCE_BASE) && DISTANCE_BASE[i + 1] <= distance) ++i;
  return {DISTANCES[i].bits | (distance - DISTANCE_BASE[i]) << DISTANCES[i].count,
          DISTANCES[i].count + DISTANCE_EXTRA[i]};
}

// A run of 0s after a byte that is not 0 (every run of 0s in a row: a
// row begins with its filter byte), by its length, as one code: up to 3
// literals of 0, or a literal and a copy of the rest one byte back.
constexpr unsigned LONGEST_ZERO_RUN = LONGEST_MATCH + 1;
constexpr std::array<Code, LONGEST_ZERO_RUN + 1> MakeZeroRuns() {
  std::array<Code, LONGEST_ZERO_RUN + 1> runs{};
  const Code zero = SYMBOLS[0];
  for (unsigned length = 1; length <= SHORTEST_MATCH; ++length) {
    runs[length] = {runs[length - 1].bits | zero.bits << runs[length - 1].count,
                    runs[length - 1].count + zero.count};
  }
  const Code one_back = DistanceCode(1);
  for (unsigned length = SHORTEST_MATCH + 1; length <= LONGEST_ZERO_RUN; ++length) {
    const Code& copy = LENGTHS[length - 1];
    runs[length] = {zero.bits | (copy.bits | one_back.bits << copy.count) << zero.count,
                    zero.count + copy.count + one_back.count};
  }
  return runs;
}
constexpr std::array<Code, LONGEST_ZERO_RUN + 1> ZERO_RUNS = MakeZeroRuns();
// A run of 0s and the literal after it go in one store of the sink's.
static_assert(ZERO_RUNS[LONGEST_ZERO_RUN].count + 15 <= 56 - 7, "a run and a literal fit one store");

}  // namespace

PngDeflate::PngDeflate(unsigned row_bytes, std::vector<uint8_t>& out)
    : out_(out), row_bytes_(row_bytes), previous_(row_bytes, 0xFF), filtered_(row_bytes + 1),
      last_filtered_(row_bytes + 1), mask_((row_bytes + 63) / 64) {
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

  // Adds n bits, at most 56 - 7: the whole bytes go out at once, with no
  // branch on whether there are any, which no processor guesses well.
  [[gnu::always_inline]] void Put(uint64_t bits, unsigned n) {
    buffer |= bits << count;
    count += n;
    // Eight bytes stored: the room is there (Room), and those past the
    // whole ones are written over by the next store.
    std::memcpy(at, &buffer, 8);
    const unsigned bytes = count / 8;
    at += bytes;
    buffer >>= bytes * 8;
    count %= 8;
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

namespace {

// Returns the bits of a word's bytes that are not 0, the first byte's
// the lowest: a byte's high bit is set when it is not 0 (its low seven
// bits added to 0x7F carry into it unless they are all 0, or it was set),
// and the eight high bits gathered into one byte by a multiply.
uint64_t NonZeroBytes(uint64_t word) {
  constexpr uint64_t LOW = 0x7F7F7F7F7F7F7F7F;
  uint64_t high = (((word & LOW) + LOW) | word) & ~LOW;
  return (high >> 7) * 0x0102040810204080 >> 56;
}

// PNG's Up filter: each byte less the one above it; grey is the ink
// inverted, so that is the ink above less the ink here. Writes the row's
// bytes filtered to out, its dots to above, and sets bit i of mask (words
// of it, cleared first) for each out[i] that is not 0; returns whether
// out is the same as last. One pass does all of it, sixteen bytes a step
// where the processor has SSE2 (every x86-64 does), else eight.
bool UpFilter(const uint8_t* dots, uint8_t* above, const uint8_t* last, uint8_t* out,
                  unsigned bytes, uint64_t* mask, unsigned words) {
  std::fill(mask, mask + words, 0);
  bool same_last = true;
  unsigned i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= bytes; i += 16) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + i));
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + i));
    __m128i difference = _mm_sub_epi8(a, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), difference);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(above + i), d);
    same_last &= _mm_movemask_epi8(_mm_cmpeq_epi8(difference, l)) == 0xFFFF;
    const auto nonzero = static_cast<uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(difference, zero)) & 0xFFFF);
    mask[i / 64] |= nonzero << (i % 64);
  }
#endif
  // Eight bytes a step, each less its own without a borrow between them:
  // the high bits are taken apart and put back.
  constexpr uint64_t HIGH = 0x8080808080808080;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t a, d, l;
    std::memcpy(&a, above + i, 8);
    std::memcpy(&d, dots + i, 8);
    std::memcpy(&l, last + i, 8);
    uint64_t difference = ((a | HIGH) - (d & ~HIGH)) ^ ((a ^ ~d) & HIGH);
    std::memcpy(out + i, &difference, 8);
    std::memcpy(above + i, &d, 8);
    same_last &= difference == l;
    mask[i / 64] |= NonZeroBytes(difference) << (i % 64);
  }
  for (; i < bytes; ++i) {
    uint8_t difference = static_cast<uint8_t>(above[i] - dots[i]);
    same_last &= difference == last[i];
    out[i] = difference;
    above[i] = dots[i];
    mask[i / 64] |= uint64_t{difference != 0} << (i % 64);
  }
  return same_last;
}

}  // namespace

namespace {

// Returns the sink with a run of length bytes v coded, after a byte of the
// stream `before`: a copy one back when that byte is the same, else a
// literal and a copy, and a short run as literals. Out of line and by
// value, so that the row's loop keeps its sink in registers.
[[gnu::noinline]] BitSink CodeRun(BitSink sink, uint8_t v, unsigned length, int before, Code one_back) {
  if (v == before && length >= SHORTEST_MATCH) {
    sink.Copy(length, one_back);
  } else if (length > SHORTEST_MATCH) {
    sink.Literal(v);
    sink.Copy(length - 1, one_back);
  } else {
    for (unsigned k = 0; k < length; ++k) sink.Literal(v);
  }
  return sink;
}

}  // namespace

void PngDeflate::CodeRow() {
  const uint8_t* b = filtered_.data();
  const unsigned n = row_bytes_ + 1;
  const Code one_back = one_back_;
  const int last_byte = last_byte_;
  // Everything the loop changes is a local, never a member: the sink's
  // stores go through a byte pointer, after which the compiler would load
  // every member again.
  BitSink sink{bit_buffer_, bit_count_, out_.data() + used_};
  uint64_t sum = 0, weighted = 0;
  // Adds a run of length bytes v from start to the Adler-32's sums: a byte
  // adds itself to the first, and to the second once for every byte from
  // it to the row's end.
  auto add_run = [n](uint64_t& s, uint64_t& w, uint8_t v, unsigned start, unsigned length) {
    s += uint64_t{v} * length;
    w += uint64_t{v} * (uint64_t{length} * (n - start) - uint64_t{length} * (length - 1) / 2);
  };
  // A filtered row is bytes that are not 0 between runs of 0s. The work
  // goes over the bytes that are not 0, found from the filter's mask a
  // word at a time, each a literal, and each run of 0s before one is a
  // single code looked up by its length (the byte before it is never 0):
  // no branch on what the bytes are, which on a fax row would go wrong
  // every few bytes. The filter byte first, as any byte.
  unsigned done = 1;  // the bytes before it are coded
  if (n > 1 && b[1] == b[0]) {
    while (done < n && b[done] == b[0]) ++done;
    add_run(sum, weighted, b[0], 0, done);
    sink = CodeRun(sink, b[0], done, last_byte, one_back);
  } else {
    sum += b[0];
    weighted += uint64_t{b[0]} * n;
    sink.Literal(b[0]);
  }
  const uint64_t* mask = mask_.data();
  const unsigned words = static_cast<unsigned>(mask_.size());
  for (unsigned w = 0; w < words; ++w) {
    for (uint64_t bits = mask[w]; bits != 0; bits &= bits - 1) {
      // Bit k of the mask is the k-th byte after the filter byte.
      const unsigned at = w * 64 + static_cast<unsigned>(std::countr_zero(bits)) + 1;
      if (at < done) continue;  // inside a run of one byte, coded with it
      const unsigned zeros = at - done;
      const uint8_t v = b[at];
      const bool alone = at + 1 == n || b[at + 1] != v;
      if (zeros <= LONGEST_ZERO_RUN && alone) {
        // The run of 0s and the byte after it in one go: most of a row.
        const Code& run = ZERO_RUNS[zeros];
        const Code& literal = SYMBOLS[v];
        sink.Put(run.bits | uint64_t{literal.bits} << run.count, run.count + literal.count);
        sum += v;
        weighted += uint64_t{v} * (n - at);
        done = at + 1;
        continue;
      }
      if (zeros != 0) sink = CodeRun(sink, 0, zeros, b[done - 1], one_back);
      unsigned end = at + 1;
      while (end < n && b[end] == v) ++end;
      sink = CodeRun(sink, v, end - at, b[at - 1], one_back);
      add_run(sum, weighted, v, at, end - at);
      done = end;
    }
  }
  if (done < n) {
    const unsigned zeros = n - done;
    if (zeros <= LONGEST_ZERO_RUN) {
      sink.Put(ZERO_RUNS[zeros].bits, ZERO_RUNS[zeros].count);
    } else {
      sink = CodeRun(sink, 0, zeros, b[done - 1], one_back);
    }
  }
  Keep(sink.buffer, sink.count, sink.at);
  last_byte_ = b[n - 1];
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
  filtered_[0] = FILTER_UP;
  bool same = UpFilter(dots, previous_.data(), last_filtered_.data() + 1, filtered_.data() + 1,
                       row_bytes_, mask_.data(), static_cast<unsigned>(mask_.size()));
  // A row that filters to the bytes of the one before (a row like the one
  // above, after another such: most of a page) is a copy of it.
  if (!first_row_ && same) {
    ++repeats_;
    AddToAdler();
    return;
  }
  FlushRepeats();
  Room(2 * std::size_t{n});
  CodeRow();
  first_row_ = false;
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
