// The T.38 packet framing between processes, and what the answering end
// does with the packets: each a length byte and that many bytes from the
// input, decoded and handed to a T.38 answerer as a board on a T.38 line
// takes them, and 20 ms of its time after each (a length of 0 is 20 ms
// with no packet, so a recorded call keeps its timing).
// Assumes nothing of the bytes. Never: a crash, a packet that decodes from
// fewer than three bytes, or one that does not encode back to exactly the
// bytes it came from.
#include <algorithm>
#include <memory>
#include <string>

#include "fuzz/check.h"
#include "fuzz/input.h"
#include "fuzz/scratch_folder.h"
#include "t30/fax_call.h"

using namespace qxfax::t30;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  qxfax::fuzz::ScratchFolder scratch;
  CallSettings settings;
  settings.role = Role::ANSWERER;
  settings.ident = "FUZZ";
  settings.receive_folder = scratch.Path();
  std::string error;
  unsigned sent = 0;
  auto call = T38Call::Create(settings, {}, [&sent](const T38Packet&) { ++sent; }, error);
  FUZZ_CHECK(call != nullptr);

  qxfax::fuzz::Input input({data, size});
  while (!input.Empty()) {
    auto bytes = input.Take(input.Byte());
    auto packet = DecodePacket(bytes);
    FUZZ_CHECK(packet.has_value() == (bytes.size() >= 3));
    if (packet) {
      auto again = EncodePacket(*packet);
      FUZZ_CHECK(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
      call->Take(*packet);
    }
    call->Advance(FRAME_SAMPLES);
  }
  return 0;
}
