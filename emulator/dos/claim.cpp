#include "emulator/dos/claim.h"

#include "board/mailbox.h"
#include "platform/dos/dos_calls.h"
#include "platform/dos/far.h"

namespace qxfax::boardtsr {

namespace {

// A memory control block heads each block DOS manages: a letter ('M', or
// 'Z' for the last of the chain), the owner's PSP segment (0: free, 8: DOS
// itself), the size in paragraphs, and from DOS 4 on the owner's name.
constexpr uint16_t BLOCK_TYPE = 0;
constexpr uint16_t BLOCK_OWNER = 1;
constexpr uint16_t BLOCK_SIZE = 3;
constexpr uint16_t BLOCK_NAME = 8;
constexpr uint16_t OWNER_DOS = 8;
constexpr uint16_t WINDOW_PARAGRAPHS = board::MAILBOX_LENGTH / 16;
constexpr int MAX_BLOCKS = 4096;  // a chain longer than this is broken

}  // namespace

// Returns whether the window at segment would lie in memory that DOS
// manages, conventional or upper: writing the window there would wreck a
// program or the chain itself (DOSBox keeps upper memory at d000 unless
// umb=false). DOS's own stretch "SC" over the adapters between the two is
// not memory of its and does not count.
bool MemoryOfDos(uint16_t segment) {
  bool relink = !dos::UpperMemoryLinked() && dos::LinkUpperMemory(true);
  uint16_t block = dos::FirstMemoryBlock();
  bool overlap = false;
  for (int i = 0; i < MAX_BLOCKS && !overlap; ++i) {
    uint8_t type = dos::PeekByte(block, BLOCK_TYPE);
    if (type != 'M' && type != 'Z') break;
    uint32_t end = uint32_t{block} + 1 + dos::PeekWord(block, BLOCK_SIZE);
    bool adapters = dos::PeekWord(block, BLOCK_OWNER) == OWNER_DOS &&
                    dos::PeekByte(block, BLOCK_NAME) == 'S' &&
                    dos::PeekByte(block, BLOCK_NAME + 1) == 'C';
    overlap = !adapters && block < uint32_t{segment} + WINDOW_PARAGRAPHS && segment < end;
    if (type == 'Z' || end > 0xFFFF) break;
    block = static_cast<uint16_t>(end);
  }
  if (relink) dos::LinkUpperMemory(false);
  return overlap;
}

// Returns whether 2048 bytes of memory answer at segment: what is written
// there must read back.
bool WindowIsMemory(uint16_t segment) {
  for (uint16_t offset : {uint16_t{0}, uint16_t{board::MAILBOX_LENGTH - 1}}) {
    for (uint8_t pattern : {uint8_t{0x55}, uint8_t{0xAA}}) {
      dos::PokeByte(segment, offset, pattern);
      if (dos::PeekByte(segment, offset) != pattern) return false;
    }
  }
  return true;
}

bool SignatureAt(uint16_t segment) {
  for (uint16_t i = 0; i < board::SIGNATURE_LENGTH; ++i) {
    if (dos::PeekByte(segment, i) != board::SIGNATURE_TEXT[i]) return false;
  }
  return true;
}

}  // namespace qxfax::boardtsr
