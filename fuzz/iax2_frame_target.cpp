// The IAX2 frame decoder, on one datagram as it comes off the network.
// Assumes nothing of the bytes. Never: a crash, a frame that decodes and
// cannot be sent again as it came (encoded and decoded, every field the
// same), a datagram that is both a full and a mini frame, or elements that
// decode and do not encode back to exactly the payload they came from.
#include <span>

#include "fuzz/check.h"
#include "iax2/elements.h"
#include "iax2/frame.h"

using namespace qxfax::iax2;

namespace {

bool Same(const FullFrame& a, const FullFrame& b) {
  return a.source_call == b.source_call && a.dest_call == b.dest_call &&
         a.retransmitted == b.retransmitted && a.timestamp == b.timestamp &&
         a.oseqno == b.oseqno && a.iseqno == b.iseqno && a.type == b.type &&
         a.subclass == b.subclass && a.payload == b.payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::span<const uint8_t> datagram(data, size);
  auto full_bit = IsFullFrame(datagram);
  auto full = DecodeFull(datagram);
  auto mini = DecodeMini(datagram);
  FUZZ_CHECK(!(full && mini));
  if (!full_bit) FUZZ_CHECK(!full && !mini);
  if (full) {
    FUZZ_CHECK(full_bit && *full_bit);
    FUZZ_CHECK(full->source_call <= MAX_CALL_NUMBER && full->dest_call <= MAX_CALL_NUMBER);
    auto bytes = Encode(*full);
    FUZZ_CHECK(bytes.has_value());
    auto again = DecodeFull(*bytes);
    FUZZ_CHECK(again && Same(*again, *full));
    if (auto elements = DecodeElements(full->payload)) {
      FUZZ_CHECK(elements->Encode() == full->payload);
      for (const Element& element : elements->All()) {
        FUZZ_CHECK(element.data.size() <= MAX_ELEMENT_BYTES);
      }
    }
  }
  if (mini) {
    FUZZ_CHECK(full_bit && !*full_bit);
    FUZZ_CHECK(mini->source_call != 0 && mini->source_call <= MAX_CALL_NUMBER);
    auto bytes = Encode(*mini);
    FUZZ_CHECK(bytes.has_value());
    FUZZ_CHECK(std::equal(bytes->begin(), bytes->end(), datagram.begin(), datagram.end()));
  }
  return 0;
}
