// The line the emulator's board is plugged into: peer boards by number,
// the outbox for every other number and for fonts, and the calls waiting
// for its program.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "emulator/board.h"
#include "emulator/fax_send.h"
#include "emulator/hylafax_line.h"
#include "emulator/iax2_line.h"
#include "emulator/incoming.h"
#include "emulator/line.h"
#include "emulator/outbox.h"
#include "emulator/peers.h"

namespace qxfax::emulator {

class WorldLine final : public Line {
 public:
  // remote_id: what a number no peer has calls itself; nothing means the
  // dialled number. stop, when given, ends a call to a peer at once when
  // set: faxboard's stop.
  WorldLine(Outbox& outbox, PeerFolder& peers, IncomingQueue& queue, StationId own_id,
            std::optional<StationId> remote_id, Report report,
            const std::atomic<bool>* stop = nullptr)
      : outbox_(outbox), peers_(peers), queue_(queue), own_id_(own_id),
        remote_id_(remote_id), report_(std::move(report)), stop_(stop) {}

  std::unique_ptr<FarEnd> Dial(const CallInfo& info, uint8_t& failure) override;
  std::unique_ptr<FarEnd> StoreFont(const CallInfo& info) override;
  std::optional<IncomingCall> TakeIncoming() override { return queue_.Take(); }
  void GiveBack(IncomingCall call) override { queue_.AddFirst(std::move(call)); }
  void SetBusy(bool busy) override { queue_.SetInCall(busy); }
  void Reset() override {
    if (on_reset_) on_reset_();
  }

  // A fax sent to a peer also leaves its bytes and record in the outbox,
  // where its pages are set from them.
  void KeepPeerCopies(bool keep) { keep_peer_copies_ = keep; }
  void SetOnReset(std::function<void()> on_reset) { on_reset_ = std::move(on_reset); }
  // Calls to peers are fax calls (context->line.kind) from now on; without,
  // hand-overs of bytes. The outbox keeps each fax sent, whatever
  // KeepPeerCopies says: its pages are the ones that go out.
  void SetFaxLine(const FaxSendContext* context) { fax_ = context; }
  // Numbers no peer board answers are dialled on line (a fax line's
  // calls), before the outbox would keep them.
  void SetIax2Line(Iax2Line* line) { iax2_ = line; }
  // Numbers neither a peer nor the IAX2 line takes go as jobs to the
  // HylaFAX server of line, before the outbox would keep them.
  // window: the pages' setter, TSI and report of this line's window, when
  // it is not the HylaFAX line's own (several relayed windows share one).
  void SetHylafaxLine(const HylafaxLine* line, const FaxSendContext* window = nullptr) {
    hylafax_ = line;
    hylafax_window_ = window;
  }

 private:
  Outbox& outbox_;
  PeerFolder& peers_;
  IncomingQueue& queue_;
  StationId own_id_;
  std::optional<StationId> remote_id_;
  Report report_;
  const std::atomic<bool>* stop_;
  bool keep_peer_copies_ = false;
  const FaxSendContext* fax_ = nullptr;
  Iax2Line* iax2_ = nullptr;
  const HylafaxLine* hylafax_ = nullptr;
  const FaxSendContext* hylafax_window_ = nullptr;
  std::function<void()> on_reset_;
};

}  // namespace qxfax::emulator
