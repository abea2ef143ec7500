/*
 * Picks the far end for each call and hands it back as a FarEnd. Dial tries a peer board first,
 * then the IAX2 line, then HylaFAX, and last the plain outbox; the first that applies settles the
 * call. A null result comes with a code in failure on the paths decided here. With a fax line set,
 * the outbox copy is opened before the sender is made, because the sender takes it over.
 */
#include "emulator/world_line.h"

#include <unistd.h>

#include "board/results.h"
#include "emulator/iax2_send.h"
#include "emulator/quoted.h"

namespace qxfax::emulator {

namespace {

// A call to a peer that the outbox keeps a copy of. The peer decides how
// the call goes; the copy follows it, and a copy that cannot be written
// never costs the call.
class CopiedCall final : public FarEnd {
 public:
  CopiedCall(std::unique_ptr<FarEnd> peer, std::unique_ptr<FarEnd> copy)
      : peer_(std::move(peer)), copy_(std::move(copy)) {}

  bool Header(std::span<const uint8_t> header) override {
    copy_->Header(header);
    return peer_->Header(header);
  }
  bool Block(std::span<const uint8_t> block) override {
    // After one failed block the short circuit keeps later blocks from the copy, so it never
    // continues past a gap. The peer still gets every block.
    copy_ok_ = copy_ok_ && copy_->Block(block);
    return peer_->Block(block);
  }
  bool Finish() override {
    // The peer finishes first, since its answer decides whether the copy is completed or
    // abandoned.
    bool taken = peer_->Finish();
    if (!taken) {
      copy_->Abandon(board::RESULT_PHASE_D, "the peer did not take the document");
    } else if (!copy_ok_ || !copy_->Finish()) {
      copy_->Abandon(RESULT_NO_MEMORY, "the outbox could not keep the whole copy");
    }
    return taken;
  }
  void Abandon(uint8_t result, const std::string& why) override {
    peer_->Abandon(result, why);
    copy_->Abandon(result, why);
  }
  StationId RemoteId() const override { return peer_->RemoteId(); }

 private:
  std::unique_ptr<FarEnd> peer_;
  std::unique_ptr<FarEnd> copy_;
  bool copy_ok_ = true;
};

}  // namespace

std::unique_ptr<FarEnd> WorldLine::Dial(const CallInfo& info, uint8_t& failure) {
  if (IsPeerNumber(info.number)) {
    // Any kind other than BYTES implies that fax_ is set, which makes the dereference of fax_
    // below valid.
    LineKind kind = fax_ ? fax_->line.kind : LineKind::BYTES;
    PeerLine peer;
    switch (DialPeer(peers_.SocketPath(info.number), own_id_, kind, peer, report_, stop_)) {
      case DialResult::CONNECTED: {
        if (report_) report_("connected to the peer board of " + Quoted(info.number));
        if (kind != LineKind::BYTES) {
          auto copy = outbox_.Open(StoredKind::FAX, info, peer.remote, report_);
          if (!copy) {
            // No call object owns the connected socket yet, so it has to be closed here.
            close(peer.fd);
            failure = RESULT_NO_MEMORY;
            return nullptr;
          }
          return MakeFaxSend(peer.fd, peer.remote, std::move(copy), *fax_);
        }
        auto far = MakeByteCall(peer, stop_, report_);
        if (keep_peer_copies_) {
          // When the copy cannot be opened, control falls through and the peer call goes ahead
          // alone.
          if (auto copy = outbox_.Open(StoredKind::FAX, info, far->RemoteId(), report_)) {
            return std::make_unique<CopiedCall>(std::move(far), std::move(copy));
          }
        }
        return far;
      }
      case DialResult::REFUSED:
        failure = board::RESULT_NO_CARRIER;
        return nullptr;
      case DialResult::BUSY:
        failure = board::RESULT_BUSY;
        return nullptr;
      // Only this result moves on to the other lines; a peer that refuses or is busy ends the
      // dialling.
      case DialResult::NO_PEER:
        break;
    }
  }
  if (iax2_ && fax_) {
    std::optional<std::string> number = Iax2Number(info.number);
    if (!number) {
      if (report_) report_(Quoted(info.number) + " is no number to dial on the IAX2 line");
      failure = board::RESULT_NO_DIAL_TONE;
      return nullptr;
    }
    // The copy names the converted number as its remote station, not the text that was dialled.
    auto copy = outbox_.Open(StoredKind::FAX, info, MakeStationId(*number), report_);
    if (!copy) {
      failure = RESULT_NO_MEMORY;
      return nullptr;
    }
    return MakeIax2Send(*iax2_, *number, std::move(copy), *fax_);
  }
  if (hylafax_) return hylafax_->Dial(info, outbox_, failure, hylafax_window_);
  if (report_) report_("no peer has " + Quoted(info.number) + ": the fax goes to the outbox");
  // A configured remote_id_ wins over the dialled number as the station's name.
  auto far = outbox_.Open(StoredKind::FAX, info, remote_id_.value_or(MakeStationId(info.number)),
                          report_);
  if (!far) failure = RESULT_NO_MEMORY;
  return far;
}

// A font has no remote station, so an empty StationId is passed.
std::unique_ptr<FarEnd> WorldLine::StoreFont(const CallInfo& info) {
  return outbox_.Open(StoredKind::FONT, info, StationId{}, report_);
}

}  // namespace qxfax::emulator
