// The end on T.38: SpanDSP's T.38 terminal, its IFP packets numbered and
// repeated here, since 0.0.6 has no UDPTL of its own.
#include <bitset>

#include "t30/fax_call.h"
#include "t30/private/far_facilities.h"
#include "t30/private/session.h"

namespace qxfax::t30 {
namespace {

// Joins the T.30 session to SpanDSP's terminal: OnPacket numbers what goes out, FirstOf filters
// what comes in. The terminal must exist before Attach, which works on the T.30 state inside it.
class T38Session : public Session {
 public:
  T38Session(const CallSettings& settings, CallObserver observer, SendPacket send)
      : Session(settings, std::move(observer)), send_(std::move(send)) {}
  // Runs before Session's destructor, so the terminal is freed before the file it receives into is
  // removed. It is null if the terminal never started.
  ~T38Session() override {
    if (terminal) t38_terminal_free(terminal);
  }

  static int OnPacket(t38_core_state_t*, void* user, const uint8_t* buf, int len, int) {
    auto* self = static_cast<T38Session*>(user);
    // The number is taken once, before the loop: with a redundancy of 3, packet 7 goes out three
    // times as 7. After 65535 comes 0.
    T38Packet packet{self->next_sequence_++, std::vector<uint8_t>(buf, buf + len)};
    for (unsigned i = 0; i < self->Settings().t38_redundancy; ++i) self->send_(packet);
    return 0;
  }

  // Returns whether sequence is new. A number half the space ahead is
  // forgotten as each comes, so the numbers can wrap round.
  bool FirstOf(uint16_t sequence) {
    // Number 5 sets bit 5 and clears bit 32773; when 32773 comes, it clears bit 5, so 5 counts as
    // new after the wrap.
    if (seen_[sequence]) return false;
    seen_[sequence] = true;
    seen_[static_cast<uint16_t>(sequence + 0x8000)] = false;
    return true;
  }

  t38_terminal_state_t* terminal = nullptr;

 private:
  SendPacket send_;
  uint16_t next_sequence_ = 0;
  std::bitset<0x10000> seen_;
};

}  // namespace

std::unique_ptr<T38Call> T38Call::Create(const CallSettings& settings, CallObserver observer,
                                         SendPacket send, std::string& error) {
  if (!CheckSettings(settings, error)) return nullptr;
  if (!send) {
    error = "a T.38 end needs somewhere to send its packets";
    return nullptr;
  }
  // SpanDSP keeps this object's address for its callbacks, so it lives on the heap: ownership can
  // move while the address stays.
  auto session = std::make_unique<T38Session>(settings, std::move(observer), std::move(send));
  session->terminal = t38_terminal_init(nullptr, settings.role == Role::CALLER,
                                        T38Session::OnPacket, session.get());
  if (!session->terminal) {
    error = "SpanDSP cannot start a T.38 end";
    return nullptr;
  }
  span_log_set_level(t38_terminal_get_logging_state(session->terminal), SPAN_LOG_NONE);
  t38_core_state_t* core = t38_terminal_get_t38_core_state(session->terminal);
  span_log_set_level(t38_core_get_logging_state(core), SPAN_LOG_NONE);
  // Our redundancy is the only one: SpanDSP asks for one copy of each.
  for (int category : {T38_PACKET_CATEGORY_INDICATOR, T38_PACKET_CATEGORY_CONTROL_DATA,
                       T38_PACKET_CATEGORY_CONTROL_DATA_END, T38_PACKET_CATEGORY_IMAGE_DATA,
                       T38_PACKET_CATEGORY_IMAGE_DATA_END}) {
    t38_set_redundancy_control(core, category, 1);
  }
  // On failure the session goes out of scope here and frees the terminal with it.
  if (!session->Attach(t38_terminal_get_t30_state(session->terminal), error)) return nullptr;
  return std::unique_ptr<T38Call>(new T38Call(std::move(session)));
}

T38Call::~T38Call() = default;

void T38Call::Advance(unsigned samples) {
  auto& session = static_cast<T38Session&>(*session_);
  if (session.Done()) return;
  // The terminal runs before the samples are counted, so events it raises carry the line time from
  // before this step.
  t38_terminal_send_timeout(session.terminal, static_cast<int>(samples));
  session.Count(samples);
}

void T38Call::Take(const T38Packet& packet) {
  auto& session = static_cast<T38Session&>(*session_);
  // Done is asked first, so a packet after the end leaves seen_ alone; a repeat stops here, before
  // the engine.
  if (session.Done() || !session.FirstOf(packet.sequence)) return;
  t38_core_rx_ifp_packet(t38_terminal_get_t38_core_state(session.terminal), packet.ifp.data(),
                         static_cast<int>(packet.ifp.size()), packet.sequence);
  ForgetFarFacilities(t38_terminal_get_t30_state(session.terminal));
}

std::vector<uint8_t> EncodePacket(const T38Packet& packet) {
  std::vector<uint8_t> bytes;
  bytes.reserve(packet.ifp.size() + 2);
  // High byte first, whatever the host's order: 0x1234 goes out as 0x12, 0x34.
  bytes.push_back(static_cast<uint8_t>(packet.sequence >> 8));
  bytes.push_back(static_cast<uint8_t>(packet.sequence));
  bytes.insert(bytes.end(), packet.ifp.begin(), packet.ifp.end());
  return bytes;
}

std::optional<T38Packet> DecodePacket(std::span<const uint8_t> bytes) {
  // Two bytes of number and at least one of IFP; a bare number is refused.
  if (bytes.size() < 3) return std::nullopt;
  T38Packet packet;
  packet.sequence = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
  packet.ifp.assign(bytes.begin() + 2, bytes.end());
  return packet;
}

}  // namespace qxfax::t30
