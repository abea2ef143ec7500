// The image data of a 1-bit fax PNG as one zlib stream, coded here rather
// than by zlib's search: a fax row after PNG's Up filter is nearly all 0
// bytes, and a row like the one above is all 0s, so the stream is byte runs
// and repeated rows. One Huffman table of our own (a table made once from
// typical pages) codes a byte run as one literal and a match one byte back,
// and a row that repeats the filtered row before it as a match one row back,
// so that the work follows the runs, as the MH coder's does, and not every
// byte's search; the stream's Adler-32 is summed from the same runs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qxfax::pages {

class PngDeflate {
 public:
  // A code ready for the stream: its bits in the order they go out, the
  // first the lowest, and how many.
  struct Code {
    uint32_t bits = 0;
    unsigned count = 0;
  };

  // row_bytes: the dots of one row, packed, without the filter byte. The
  // stream goes at the end of out, whose room a caller keeps from page to
  // page; out may be written past its end until Finish.
  PngDeflate(unsigned row_bytes, std::vector<uint8_t>& out);

  // Adds one row of ink dots (1 ink, the most significant bit the leftmost
  // dot), inverted to PNG's grey where 0 is black, and Up-filtered.
  void AddRow(const uint8_t* dots);
  // Ends the stream: the last block, then the Adler-32 of every filtered
  // byte: out ends with the whole zlib stream, for the IDAT chunk.
  void Finish();

 private:
  void Bits(uint32_t bits, unsigned count);
  void Literal(uint8_t byte);
  // Copies length bytes (3 or more) from distance back, as matches of 3 to 258.
  void Copy(unsigned length, const Code& distance);
  // Keeps the bits a coding step left, and where it left them.
  void Keep(uint64_t buffer, unsigned count, uint8_t* at);
  // Codes the filtered row in filtered_ as literals and byte runs.
  void CodeRow();
  void FlushRepeats();
  // Adds last_filtered_, once more, to the Adler-32.
  void AddToAdler();
  // Makes room in out_ for bytes more, and the 8 a store of Bits writes.
  void Room(std::size_t bytes);

  std::vector<uint8_t>& out_;       // the stream so far: its first used_ bytes
  unsigned row_bytes_;
  std::vector<uint8_t> previous_;   // the last row's dots; before the first, as a row of black
  std::vector<uint8_t> filtered_;   // this row: the filter byte, then the differences
  std::vector<uint8_t> last_filtered_;
  std::vector<uint64_t> mask_;      // bit i: filtered_[i + 1] is not 0
  bool first_row_ = true;
  unsigned repeats_ = 0;            // filtered rows equal to last_filtered_, not yet coded
  // Adler-32 of every filtered byte so far, and of last_filtered_ its
  // two sums, found from its runs as it was coded.
  uint32_t adler_ = 1;
  uint64_t row_sum_ = 0;
  uint64_t row_weighted_ = 0;
  int last_byte_ = -1;              // the last byte of the stream; -1: none yet
  Code one_back_;                   // the distance of a byte run
  Code row_back_;                   // the distance of a repeated row
  uint64_t bit_buffer_ = 0;
  unsigned bit_count_ = 0;
  std::size_t used_ = 0;
};

}  // namespace qxfax::pages
